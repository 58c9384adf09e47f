#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// The images the tab strip shows, numbered from 1. It has no visual of its
// own.
class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject *parent = nullptr);

    void setImages(const QList<QIcon> &images) { m_images = images; }
    const QList<QIcon> &images() const { return m_images; }
    int count() const { return static_cast<int>(m_images.size()); }

private:
    QList<QIcon> m_images;
};
