#pragma once

#include "textwidths.h"

#include <QAccessible>
#include <QCache>
#include <QFontMetrics>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyleOptionTab>
#include <QWidget>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QToolButton;
class QStyleOptionTab;
class QStyleOptionTabWidgetFrame;

// A single row of tabs over a framed pane. Tabs are numbered from 1: tab 1 is the
// first, and 0 names no tab. It holds no pages: the program stacks its own widgets over
// clientRect().
//
// Built for thousands of tabs: a tab's width is measured once, when it is added (from
// cached letter widths, see TextWidths), and the row keeps running x offsets, so appending costs
// O(1) and painting or hit-testing finds the visible tabs by binary search instead of walking the
// whole row.
class TabStrip : public QWidget {
    Q_OBJECT

public:
    explicit TabStrip(QWidget *parent = nullptr);
    ~TabStrip() override;

    // Image k of a tab is images[k - 1]; 0 or a number past the list shows no icon.
    void setImages(const QList<QIcon> &images);

    int count() const { return static_cast<int>(m_tabs.size()); }

    // Inserts a tab so that it ends up at `index` (1 <= index <= count() + 1).
    bool add(int index, const QString &key, const QString &caption, int image);
    // Tabs at the end, one per caption, all with the same image and no key: as many
    // add() calls, with the row laid out once.
    void append(const QStringList &captions, int image);
    bool remove(int index);
    void clear();

    QString caption(int index) const;
    // A new caption for tab `index`, which keeps its place and selection.
    bool setCaption(int index, const QString &caption);
    QString key(int index) const;
    int image(int index) const;

    int selectedIndex() const { return m_selected; }
    // Selection by program: raises no clicked(); scrolls the tab into view.
    bool select(int index);

    // The area inside the tabs and the pane's border, in the strip's own coordinates.
    QRect clientRect() const;
    // Where tab `index` is drawn now (it may lie outside the visible row when scrolled).
    QRect tabRect(int index) const;
    // The tab under `pos`, or 0 where there is none (also under the scroll arrows).
    int tabAt(const QPoint &pos) const;

    // A widget laid over the pane that paints every pixel of its own, such as
    // an editor's text area: the pane under it is left unpainted while it is
    // shown, as none of it would be seen.
    void setPaneCover(QWidget *cover) { m_paneCover = cover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // One tab of the row, kept small since there may be thousands: its key and the text
    // drawn for it are kept apart or worked out when needed. Public only so that Qt's
    // containers can be told below that it moves as plain bytes.
    struct Tab {
        QString caption;
        int image = 0;
        int width = 0;
    };

    // While clicked() is emitted: whether the user chose the tab by pointing at it (a
    // click, an assistive press action) rather than moving along the row with the keys
    // on the strip, which keep the focus there.
    bool chosenByPointer() const { return m_chosenByPointer; }

signals:
    // The user selected a tab (mouse press, keyboard, assistive press action); emitted
    // once selectedIndex() holds the new value, also when the tab was already selected.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TabStripAccessible;

    void updateMetrics();
    void measure(Tab &tab) const;
    // Draws a tab: its shape from a picture kept for tabs of its size and
    // state, its icon and caption over it.
    void drawTab(QPainter &painter, const QStyleOptionTab &option);
    // The caption as drawn: on one line, cut to kMaxLabelWidth, '&' shown as itself.
    QString label(const QString &caption, int *textWidth = nullptr) const;
    void rebuildOffsets();
    void ensureLayout() const;
    void updateLayout();
    void updateRow();
    void initFrameOption(QStyleOptionTabWidgetFrame *option) const;
    void initTabOption(QStyleOptionTab *option, int index) const;
    QIcon iconFor(int image) const;

    void setSelected(int index);
    void pressByUser(int index, bool byPointer = true);
    void ensureVisible(int index);
    void setScroll(int scroll);
    void scrollBackward();
    void scrollForward();
    int visibleWidth() const { return m_visibleRow.width(); }
    int maxScroll() const;
    void updateTabs(int first, int last);
    void updateFrom(int index);
    QRect tabBand() const;

    QList<Tab> m_tabs;
    // The keys of the few tabs that have one, as (index, key) in tab order.
    std::vector<std::pair<int, QString>> m_keys;
    // m_offsets[i] is the row x of tab i + 1; the last entry is the row width.
    QList<int> m_offsets{0};
    QList<QIcon> m_images;
    int m_selected = 0;
    bool m_chosenByPointer = false;

    QFontMetrics m_metrics;
    // The tabs' shapes as the style draws them, the dearest part of a tab
    // switch's paint and the same for every tab of a size and state.
    struct ShapeLook {
        QSize size;
        int state = 0;
        int position = 0;
        int selectedPosition = 0;
        qint64 palette = 0;
        qreal ratio = 1;
        bool operator==(const ShapeLook &) const = default;
    };
    friend size_t qHash(const ShapeLook &look, size_t seed) {
        return qHashMulti(seed, look.size.width(), look.size.height(), look.state, look.position,
                          look.selectedPosition, look.palette, look.ratio);
    }
    QCache<ShapeLook, QPixmap> m_shapes;
    mutable TextWidths m_textWidths; // a cache of the captions' widths in m_metrics's font
    // What a tab is measured with, made once for every tab: making one reads the
    // application's font each time, which was most of what adding a tab cost.
    mutable std::optional<QStyleOptionTab> m_measuring;
    int m_textHSpace = 0;    // style padding around a tab's icon and text
    int m_contentHeight = 0; // icon or text line plus the style's vertical padding
    int m_rowHeight = 0;
    int m_scrollButtonWidth = 0;
    int m_scrollButtonOverlap = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;

    QSize m_layoutSize; // the size the rectangles below were worked out for
    QRect m_rowArea;    // where the style puts the tab bar
    QRect m_visibleRow; // where tabs are drawn: the row up to the scroll arrows
    QRect m_paneRect;
    QPointer<QWidget> m_paneCover;
    QRect m_clientRect;
    int m_rowX = 0; // x of the row's start when not scrolled
    int m_scroll = 0;
    QPoint m_wheelRemainder;

    QToolButton *m_leftButton = nullptr;
    QToolButton *m_rightButton = nullptr;

    // Interfaces handed to assistive clients, by tab index; made on demand and
    // released with their tab so no client is left holding an id of a tab that is gone.
    std::map<int, QAccessible::Id> m_tabInterfaces;
};

// A tab is an implicitly shared string and two numbers, so the row of thousands of tabs
// grows in place instead of being copied into a larger block while both are alive.
Q_DECLARE_TYPEINFO(TabStrip::Tab, Q_RELOCATABLE_TYPE);
