#pragma once
// TEMPORARY STUB until the real strip is integrated.
#include <QIcon>
#include <QList>
#include <QWidget>
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::TabFocus); }
    void setImages(const QList<QIcon> &images) { m_images = images; }
    int count() const { return static_cast<int>(m_captions.size()); }
    bool add(int index, const QString &key, const QString &caption, int image)
    {
        if (index < 1 || index > count() + 1) return false;
        m_captions.insert(index - 1, caption); m_keys.insert(index - 1, key); m_img.insert(index - 1, image);
        if (m_sel == 0) m_sel = 1; else if (index <= m_sel) ++m_sel;
        return true;
    }
    bool remove(int index) { if (index < 1 || index > count()) return false; m_captions.removeAt(index-1); m_keys.removeAt(index-1); m_img.removeAt(index-1); if (m_sel > count()) m_sel = count(); return true; }
    void clear() { m_captions.clear(); m_keys.clear(); m_img.clear(); m_sel = 0; }
    QString caption(int i) const { return m_captions.value(i - 1); }
    QString key(int i) const { return m_keys.value(i - 1); }
    int image(int i) const { return m_img.value(i - 1); }
    int selectedIndex() const { return m_sel; }
    bool select(int i) { if (i < 1 || i > count()) return false; m_sel = i; return true; }
    QRect clientRect() const { return rect().adjusted(2, 26, -2, -2).normalized().intersected(rect()); }
signals:
    void clicked();
private:
    QList<QIcon> m_images; QStringList m_captions, m_keys; QList<int> m_img; int m_sel = 0;
};
