#pragma once

#include "clickablelabel.h"

// A text label that reports clicks, for the maker's web address.
class Label : public ClickableLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
