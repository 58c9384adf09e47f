#include "tabstrip.h"

#include "tabstripaccessible.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kIconSize = 16;
// QTabBar's gap between a tab's icon and its text.
constexpr int kIconPadding = 4;
// A caption wider than this is cut with an ellipsis when drawn: a pasted paragraph would
// otherwise make one tab wider than any screen, and laying out its text on every paint
// would cost more than the rest of the row.
constexpr int kMaxLabelWidth = 1000;
// Selected tabs of some styles (and their neighbours' joins) reach a few pixels past the
// tab's rectangle, so partial repaints and the search for tabs to draw are widened by this.
constexpr int kPaintMargin = 6;
// Beyond this many rectangles a repaint's pane is drawn once, over their bounding rectangle.
constexpr int kPaneRectsApart = 4;
// The tabs' shapes kept, in KiB of pixels: those of a row's worth of tabs in their states.
constexpr int kShapesKept = 512;
// The width QTabWidget allows its tab bar in its size hint when the bar can scroll.
constexpr int kHintRowWidth = 200;

bool breaksLine(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Tabs are one line high, and a caption's '&' must show as itself rather than become a
// mnemonic underline, since captions are note names the user typed.
QString flattened(const QString &caption) {
    if (std::none_of(caption.cbegin(), caption.cend(), breaksLine)) {
        return caption;
    }
    QString line = caption;
    for (QChar &c : line) {
        if (breaksLine(c)) {
            c = u' ';
        }
    }
    return line;
}

QString escapedMnemonics(const QString &line) {
    if (!line.contains(u'&')) {
        return line;
    }
    QString label = line;
    label.replace(u'&', QStringLiteral("&&"));
    return label;
}

} // namespace

TabStrip::TabStrip(QWidget *parent)
    : QWidget(parent)
    , m_metrics(font())
    , m_shapes(kShapesKept) {
    installTabStripAccessibility();

    // Tab key and a click both give the strip the focus, as with the common-controls strip.
    setFocusPolicy(Qt::StrongFocus);

    m_leftButton = new QToolButton(this);
    m_leftButton->setArrowType(Qt::LeftArrow);
    m_leftButton->setAccessibleName(tr("Desplazar pestañas a la izquierda"));
    m_rightButton = new QToolButton(this);
    m_rightButton->setArrowType(Qt::RightArrow);
    m_rightButton->setAccessibleName(tr("Desplazar pestañas a la derecha"));
    for (QToolButton *button : {m_leftButton, m_rightButton}) {
        button->setAutoRepeat(true);
        // Pressing an arrow must not take the focus from the tabs, and the window's tab
        // order has no place for the arrows.
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
    }
    connect(m_leftButton, &QToolButton::clicked, this, &TabStrip::scrollBackward);
    connect(m_rightButton, &QToolButton::clicked, this, &TabStrip::scrollForward);

    updateMetrics();
}

TabStrip::~TabStrip() {
    TabStripAccessible::releaseTabs(this);
}

void TabStrip::setImages(const QList<QIcon> &images) {
    m_images = images;
    // An image number that had no icon may have one now, which changes the tab's width.
    for (Tab &tab : m_tabs) {
        measure(tab);
    }
    rebuildOffsets();
    updateRow();
    if (m_selected > 0) {
        ensureVisible(m_selected);
    }
    update(tabBand());
}

bool TabStrip::add(int index, const QString &key, const QString &caption, int image) {
    const int before = count();
    if (index < 1 || index > before + 1) {
        return false;
    }

    Tab tab;
    tab.caption = caption;
    tab.image = image;
    measure(tab);
    const int width = tab.width;
    const int at = index - 1;
    m_tabs.insert(at, std::move(tab));
    for (auto &keyed : m_keys) {
        if (keyed.first >= index) {
            ++keyed.first;
        }
    }
    if (!key.isEmpty()) {
        const auto place = std::find_if(m_keys.begin(), m_keys.end(),
                                        [index](const auto &keyed) { return keyed.first > index; });
        m_keys.emplace(place, index, key);
    }
    if (index == before + 1) {
        m_offsets.append(m_offsets.back() + width);
    } else {
        m_offsets.insert(at, m_offsets.at(at));
        for (qsizetype i = at + 1; i < m_offsets.size(); ++i) {
            m_offsets[i] += width;
        }
    }

    const bool firstTab = before == 0;
    if (firstTab) {
        m_selected = 1;
    } else if (index <= m_selected) {
        // The same tab stays selected; only its number moves.
        ++m_selected;
    }

    TabStripAccessible::tabInserted(this, index);
    updateRow();
    if (index == before + 1) {
        // The previous last tab is drawn as a middle tab from now on.
        updateTabs(index - 1, index);
    } else {
        updateFrom(index - 1);
    }
    if (firstTab) {
        TabStripAccessible::selectionChanged(this, 0, m_selected);
    }
    return true;
}

bool TabStrip::setCaption(int index, const QString &caption) {
    if (index < 1 || index > count()) {
        return false;
    }
    Tab &tab = m_tabs[index - 1];
    tab.caption = caption;
    measure(tab);
    rebuildOffsets();
    updateRow();
    updateFrom(index - 1);
    TabStripAccessible::nameChanged(this, index);
    return true;
}

void TabStrip::append(const QStringList &captions, int image) {
    if (captions.isEmpty()) {
        return;
    }
    const int before = count();
    m_tabs.reserve(before + captions.size());
    m_offsets.reserve(m_offsets.size() + captions.size());
    for (const QString &caption : captions) {
        Tab tab;
        tab.caption = caption;
        tab.image = image;
        measure(tab);
        m_offsets.append(m_offsets.back() + tab.width);
        m_tabs.append(std::move(tab));
    }
    if (before == 0) {
        m_selected = 1;
    }
    for (int index = before + 1; index <= count(); ++index) {
        TabStripAccessible::tabInserted(this, index);
    }
    updateRow();
    // The previous last tab is drawn as a middle tab from now on.
    updateTabs(before, count());
    if (before == 0) {
        TabStripAccessible::selectionChanged(this, 0, m_selected);
    }
}

bool TabStrip::remove(int index) {
    if (index < 1 || index > count()) {
        return false;
    }

    // Clients are told while the tab can still describe itself.
    TabStripAccessible::tabAboutToBeRemoved(this, index);

    const int at = index - 1;
    const int width = m_tabs.at(at).width;
    m_tabs.removeAt(at);
    std::erase_if(m_keys, [index](const auto &keyed) { return keyed.first == index; });
    for (auto &keyed : m_keys) {
        if (keyed.first > index) {
            --keyed.first;
        }
    }
    m_offsets.removeAt(at + 1);
    for (qsizetype i = at + 1; i < m_offsets.size(); ++i) {
        m_offsets[i] -= width;
    }

    const bool selectedGone = index == m_selected;
    if (m_tabs.isEmpty()) {
        m_selected = 0;
    } else if (index < m_selected) {
        --m_selected;
    } else if (selectedGone) {
        // The tab that moved into the removed one's place, or the new last tab.
        m_selected = std::min(m_selected, count());
    }

    TabStripAccessible::tabRemoved(this, index);
    updateRow();
    updateFrom(index - 1);
    if (selectedGone && m_selected > 0) {
        ensureVisible(m_selected);
        TabStripAccessible::selectionChanged(this, 0, m_selected);
    }
    return true;
}

void TabStrip::clear() {
    TabStripAccessible::tabsAboutToBeCleared(this);
    m_tabs.clear();
    m_keys.clear();
    m_offsets = {0};
    m_selected = 0;
    m_scroll = 0;
    TabStripAccessible::tabsCleared(this);
    updateRow();
    update(tabBand());
}

QString TabStrip::caption(int index) const {
    return index >= 1 && index <= count() ? m_tabs.at(index - 1).caption : QString();
}

QString TabStrip::key(int index) const {
    const auto keyed = std::find_if(m_keys.cbegin(), m_keys.cend(),
                                    [index](const auto &entry) { return entry.first == index; });
    return keyed != m_keys.cend() ? keyed->second : QString();
}

int TabStrip::image(int index) const {
    return index >= 1 && index <= count() ? m_tabs.at(index - 1).image : 0;
}

bool TabStrip::select(int index) {
    if (index < 1 || index > count()) {
        return false;
    }
    ensureLayout();
    setSelected(index);
    return true;
}

QRect TabStrip::clientRect() const {
    ensureLayout();
    return m_clientRect;
}

QRect TabStrip::tabRect(int index) const {
    ensureLayout();
    if (index < 1 || index > count()) {
        return QRect();
    }
    const int x = m_rowX + m_offsets.at(index - 1) - m_scroll;
    return QRect(x, m_rowArea.top(), m_tabs.at(index - 1).width, m_rowHeight);
}

int TabStrip::tabAt(const QPoint &pos) const {
    ensureLayout();
    if (m_tabs.isEmpty() || !m_visibleRow.contains(pos)) {
        return 0;
    }
    const int x = pos.x() - m_rowX + m_scroll;
    if (x < 0 || x >= m_offsets.back()) {
        return 0;
    }
    // The first offset past x closes the tab that holds it.
    const auto end = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), x);
    return static_cast<int>(end - m_offsets.cbegin());
}

QSize TabStrip::sizeHint() const {
    // Like QTabWidget with scroll arrows: room for a few tabs, not for all of them, so that
    // thousands of notes do not ask for a window wider than the screen.
    const QSize row(std::min(m_offsets.back(), kHintRowWidth), m_rowHeight);
    QStyleOptionTabWidgetFrame option;
    initFrameOption(&option);
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, row, this);
}

QSize TabStrip::minimumSizeHint() const {
    const int arrows = 2 * m_scrollButtonWidth - m_scrollButtonOverlap;
    const QSize row(std::min(m_offsets.back(), arrows), m_rowHeight);
    QStyleOptionTabWidgetFrame option;
    initFrameOption(&option);
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, row, this);
}

void TabStrip::paintEvent(QPaintEvent *event) {
    QRegion region = event->region();
    if (m_paneCover && m_paneCover->isVisible() && m_paneCover->window() == window()) {
        const QPoint at = m_paneCover->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
        region -= QRect(at, m_paneCover->size());
        if (region.isEmpty())
            return;
    }
    QStylePainter painter(this);
    const QRect dirty = region.boundingRect();

    // The pane first: the selected tab is drawn over its top edge, as a QTabBar is drawn
    // over its QTabWidget. It is drawn rectangle by rectangle: a tab switch asks for the
    // tabs and, far from them, the spot under the save indicator, and the pane between
    // them is not painted at all; clipped to one rectangle, the style's fills are plain.
    // The tabs are drawn once, over the whole area: a style may clip a tab's shape to the
    // tab, and a second pass would paint the shape over the label of the first.
    if (dirty.intersects(m_paneRect)) {
        QStyleOptionTabWidgetFrame frame;
        initFrameOption(&frame);
        frame.rect = m_paneRect;
        const bool apart = region.rectCount() <= kPaneRectsApart;
        for (const QRect &area : apart ? region : QRegion(dirty)) {
            if (area.intersects(m_paneRect)) {
                painter.setClipRect(area);
                painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
            }
        }
    }
    if (m_tabs.isEmpty() || m_visibleRow.isEmpty()) {
        return;
    }

    // Tabs scrolled under the arrows are cut where the arrows begin.
    painter.setClipRect(QRect(m_visibleRow.left(), 0, m_visibleRow.width(), height()));

    const int from = dirty.left() - kPaintMargin - m_rowX + m_scroll;
    const int to = dirty.right() + kPaintMargin - m_rowX + m_scroll;
    const auto tabEnds = m_offsets.cbegin() + 1;
    const int first =
        static_cast<int>(std::upper_bound(tabEnds, m_offsets.cend(), from) - tabEnds) + 1;
    const int last = std::min(
        static_cast<int>(std::upper_bound(tabEnds, m_offsets.cend(), to) - tabEnds) + 1, count());

    QStyleOptionTab option;
    for (int index = first; index <= last; ++index) {
        if (index != m_selected) {
            initTabOption(&option, index);
            drawTab(painter, option);
        }
    }
    // Last, so that it lies over its neighbours.
    if (m_selected >= first && m_selected <= last) {
        initTabOption(&option, m_selected);
        drawTab(painter, option);
    }
}

void TabStrip::drawTab(QPainter &painter, const QStyleOptionTab &option) {
    // The shape, with the style's gradients and rounded corners, is drawn
    // once for each size and state, with room for what a selected tab
    // reaches past its rectangle; the label, which differs from tab to tab,
    // is drawn over it, as the style draws a whole tab.
    const qreal ratio = devicePixelRatioF();
    const QRect area =
        option.rect.adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
    const ShapeLook look{area.size(),
                         static_cast<int>(option.state),
                         option.position,
                         option.selectedPosition,
                         option.palette.cacheKey(),
                         ratio};
    if (const QPixmap *shape = m_shapes.object(look)) {
        painter.drawPixmap(area.topLeft(), *shape);
    } else {
        QPixmap drawn((QSizeF(area.size()) * ratio).toSize());
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter into(&drawn);
        QStyleOptionTab at = option;
        at.rect.moveTopLeft(QPoint(kPaintMargin, kPaintMargin));
        style()->drawControl(QStyle::CE_TabBarTabShape, &at, &into, this);
        into.end();
        painter.drawPixmap(area.topLeft(), drawn);
        // A shape too large to keep is let go at once.
        const int cost = std::max(1, drawn.width() * drawn.height() * 4 / 1024);
        m_shapes.insert(look, new QPixmap(std::move(drawn)), cost);
    }
    style()->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, this);
}

void TabStrip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A strip that was resized while hidden may have been laid out already, when the
    // program read its client rectangle; laying it out again would undo its scrolling.
    if (size() != m_layoutSize) {
        updateLayout();
    }
}

void TabStrip::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (const int index = tabAt(event->position().toPoint()); index > 0) {
        pressByUser(index);
    }
}

void TabStrip::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click has already arrived as a press of its own;
    // QWidget would treat the double click as yet another press and raise one click too many.
    event->accept();
}

void TabStrip::keyPressEvent(QKeyEvent *event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    int target = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        target = m_selected - 1;
        break;
    case Qt::Key_Right:
        target = m_selected + 1;
        break;
    case Qt::Key_Home:
        target = 1;
        break;
    case Qt::Key_End:
        target = count();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (target >= 1 && target <= count() && target != m_selected) {
        pressByUser(target, false);
    }
}

void TabStrip::wheelEvent(QWheelEvent *event) {
    if (maxScroll() == 0) {
        m_wheelRemainder = QPoint();
        event->ignore();
        return;
    }
    const int before = m_scroll;
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        setScroll(m_scroll -
                  (std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y()));
    } else {
        // A notch of a mouse wheel moves one tab, like a press of an arrow; touchpads send
        // fractions of a notch, which are kept until they add up to one.
        m_wheelRemainder += event->angleDelta();
        const int stepsX = m_wheelRemainder.x() / QWheelEvent::DefaultDeltasPerStep;
        const int stepsY = m_wheelRemainder.y() / QWheelEvent::DefaultDeltasPerStep;
        m_wheelRemainder -= QPoint(stepsX, stepsY) * QWheelEvent::DefaultDeltasPerStep;
        for (int steps = stepsX + stepsY; steps > 0; --steps) {
            scrollBackward();
        }
        for (int steps = stepsX + stepsY; steps < 0; ++steps) {
            scrollForward();
        }
    }
    event->setAccepted(m_scroll != before);
}

void TabStrip::focusInEvent(QFocusEvent *event) {
    // Only the current tab shows the focus; QWidget would repaint the whole strip.
    Q_UNUSED(event)
    updateTabs(m_selected, m_selected);
    TabStripAccessible::focusMoved(this);
}

void TabStrip::focusOutEvent(QFocusEvent *event) {
    Q_UNUSED(event)
    updateTabs(m_selected, m_selected);
}

void TabStrip::changeEvent(QEvent *event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        updateMetrics();
    }
    if (event->type() == QEvent::StyleChange) {
        m_shapes.clear();
    }
    QWidget::changeEvent(event);
}

void TabStrip::updateMetrics() {
    m_metrics = fontMetrics();
    m_measuring.reset();
    m_textWidths = TextWidths(font());
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.iconSize = QSize(kIconSize, kIconSize);
    QStyle *s = style();
    m_textHSpace = s->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = s->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    // Every tab is as high as one with an icon, so the row and the client rectangle do
    // not move when icons come and go.
    m_contentHeight = std::max(m_metrics.height(), kIconSize) + vspace;
    const QSize content(kIconSize + kIconPadding + m_textHSpace, m_contentHeight);
    m_rowHeight = s->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this).height();
    m_scrollButtonWidth = s->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    m_scrollButtonOverlap = s->pixelMetric(QStyle::PM_TabBar_ScrollButtonOverlap, nullptr, this);
    m_alignment = Qt::Alignment(s->styleHint(QStyle::SH_TabBar_Alignment, nullptr, this)) &
                  Qt::AlignHorizontal_Mask;

    for (Tab &tab : m_tabs) {
        measure(tab);
    }
    rebuildOffsets();
    updateLayout();
}

QString TabStrip::label(const QString &caption, int *textWidth) const {
    QString line = flattened(caption);
    int width = m_textWidths.horizontalAdvance(line);
    if (width > kMaxLabelWidth) {
        line = m_metrics.elidedText(line, Qt::ElideRight, kMaxLabelWidth);
        width = m_metrics.horizontalAdvance(line);
    }
    if (textWidth) {
        *textWidth = width;
    }
    return escapedMnemonics(line);
}

void TabStrip::measure(Tab &tab) const {
    int textWidth = 0;
    const QString text = label(tab.caption, &textWidth);

    // Sized as QTabBar sizes a tab, through the style, which may pad or round it.
    if (!m_measuring) {
        m_measuring.emplace();
        m_measuring->shape = QTabBar::RoundedNorth;
        m_measuring->fontMetrics = m_metrics;
    }
    QStyleOptionTab &option = *m_measuring;
    option.text = text;
    option.icon = iconFor(tab.image);
    option.iconSize = QSize(kIconSize, kIconSize);
    const int iconWidth = option.icon.isNull() ? 0 : kIconSize + kIconPadding;
    const QSize content(textWidth + iconWidth + m_textHSpace, m_contentHeight);
    tab.width = style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this).width();
}

void TabStrip::rebuildOffsets() {
    m_offsets.resize(m_tabs.size() + 1);
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_offsets[i + 1] = m_offsets.at(i) + m_tabs.at(i).width;
    }
}

void TabStrip::ensureLayout() const {
    // A hidden widget gets its resize event only when it is shown, but the program sizes
    // the strip and reads its client rectangle before the window is first seen. Laid out
    // on demand then, as QTabBar lays out its tabs on demand from its const readers.
    if (size() != m_layoutSize) {
        const_cast<TabStrip *>(this)->updateLayout();
    }
}

void TabStrip::updateLayout() {
    m_layoutSize = size();
    QStyleOptionTabWidgetFrame option;
    initFrameOption(&option);
    option.tabBarSize = QSize(width(), m_rowHeight);
    QStyle *s = style();
    m_rowArea = s->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this);
    m_rowArea.setHeight(m_rowHeight);
    m_paneRect = s->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);

    const QRect contents = s->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    // Too small a strip has no room inside: an empty rectangle, never a negative size.
    // (QRect would turn an inverted rectangle the right way round when intersecting it.)
    const QRect inside = contents.isValid() ? contents.intersected(rect()) : QRect();
    m_clientRect = inside.isEmpty() ? QRect(QPoint(std::clamp(contents.left(), 0, width()),
                                                   std::clamp(contents.top(), 0, height())),
                                            QSize(0, 0))
                                    : inside;

    // As QTabBar does on a new layout: from the row's start, scrolled only as far as the
    // selected tab needs, so a strip that grows shows the first tabs again.
    m_scroll = 0;
    updateRow();
    if (m_selected > 0) {
        ensureVisible(m_selected);
    }
    update();
}

void TabStrip::updateRow() {
    const int total = m_offsets.back();
    const bool overflow = total > m_rowArea.width();
    const int arrows = overflow ? 2 * m_scrollButtonWidth - m_scrollButtonOverlap : 0;

    QRect visible = m_rowArea;
    visible.setWidth(std::max(0, m_rowArea.width() - arrows));
    int rowX = visible.left();
    if (!overflow) {
        if (m_alignment & Qt::AlignHCenter) {
            rowX += (visible.width() - total) / 2;
        } else if (m_alignment & Qt::AlignRight) {
            rowX += visible.width() - total;
        }
    }
    const bool moved = rowX != m_rowX || visible != m_visibleRow;
    m_visibleRow = visible;
    m_rowX = rowX;
    const int scroll = std::clamp(m_scroll, 0, maxScroll());
    const bool scrolled = scroll != m_scroll;
    m_scroll = scroll;

    if (overflow) {
        const int right = m_rowArea.right() + 1;
        const QRect back(right - 2 * m_scrollButtonWidth + m_scrollButtonOverlap, m_rowArea.top(),
                         m_scrollButtonWidth, m_rowHeight);
        const QRect forward(right - m_scrollButtonWidth, m_rowArea.top(), m_scrollButtonWidth,
                            m_rowHeight);
        // Checked first: this runs for every tab added, and moving or showing a widget is
        // far dearer than the comparison.
        if (m_leftButton->geometry() != back) {
            m_leftButton->setGeometry(back);
        }
        if (m_rightButton->geometry() != forward) {
            m_rightButton->setGeometry(forward);
        }
        if (m_leftButton->isHidden()) {
            m_leftButton->show();
            m_rightButton->show();
        }
    } else if (!m_leftButton->isHidden()) {
        m_leftButton->hide();
        m_rightButton->hide();
    }
    if (m_leftButton->isEnabled() != (m_scroll > 0)) {
        m_leftButton->setEnabled(m_scroll > 0);
    }
    if (m_rightButton->isEnabled() != (m_scroll < maxScroll())) {
        m_rightButton->setEnabled(m_scroll < maxScroll());
    }
    if (moved || scrolled) {
        update(tabBand());
    }
}

void TabStrip::initFrameOption(QStyleOptionTabWidgetFrame *option) const {
    option->initFrom(this);
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option->shape = QTabBar::RoundedNorth;
    // No corner widgets; the default sizes are invalid (-1) and would shift the row.
    option->leftCornerWidgetSize = QSize(0, 0);
    option->rightCornerWidgetSize = QSize(0, 0);
    option->tabBarSize = QSize(std::min(m_offsets.back(), m_visibleRow.width()), m_rowHeight);
    option->tabBarRect = QRect(m_rowX, m_rowArea.top(), option->tabBarSize.width(), m_rowHeight);
    option->selectedTabRect = tabRect(m_selected).intersected(m_visibleRow);
}

void TabStrip::initTabOption(QStyleOptionTab *option, int index) const {
    const Tab &tab = m_tabs.at(index - 1);
    option->initFrom(this);
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = tabRect(index);
    option->row = 0;
    option->shape = QTabBar::RoundedNorth;
    option->text = label(tab.caption);
    option->icon = iconFor(tab.image);
    option->iconSize = QSize(kIconSize, kIconSize);
    option->documentMode = false;
    option->features = QStyleOptionTab::HasFrame;
    option->cornerWidgets = QStyleOptionTab::NoCornerWidgets;
    option->leftButtonSize = QSize();
    option->rightButtonSize = QSize();
    option->tabIndex = index - 1;
    if (index == m_selected) {
        option->state |= QStyle::State_Selected;
        if (hasFocus()) {
            option->state |= QStyle::State_HasFocus;
        }
    }
    if (index - 1 == m_selected) {
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    } else if (index + 1 == m_selected) {
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    } else {
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    }
    if (count() == 1) {
        option->position = QStyleOptionTab::OnlyOneTab;
    } else if (index == 1) {
        option->position = QStyleOptionTab::Beginning;
    } else if (index == count()) {
        option->position = QStyleOptionTab::End;
    } else {
        option->position = QStyleOptionTab::Middle;
    }
}

QIcon TabStrip::iconFor(int image) const {
    return image >= 1 && image <= m_images.size() ? m_images.at(image - 1) : QIcon();
}

void TabStrip::setSelected(int index) {
    const int previous = m_selected;
    m_selected = index;
    if (previous != index) {
        // Neighbours too: styles draw a tab's join according to whether the next is selected.
        updateTabs(previous - 1, previous + 1);
        updateTabs(index - 1, index + 1);
    }
    ensureVisible(index);
    if (previous != index) {
        TabStripAccessible::selectionChanged(this, previous, index);
    }
}

void TabStrip::pressByUser(int index, bool byPointer) {
    // Nothing reaches a hidden or disabled strip, whatever sends it.
    if (!isVisible() || !isEnabled() || index < 1 || index > count()) {
        return;
    }
    setSelected(index);
    m_chosenByPointer = byPointer;
    emit clicked();
    m_chosenByPointer = false;
}

void TabStrip::ensureVisible(int index) {
    const int left = m_offsets.at(index - 1);
    const int right = m_offsets.at(index);
    int scroll = m_scroll;
    if (left < scroll || right - left >= visibleWidth()) {
        scroll = left;
    } else if (right > scroll + visibleWidth()) {
        scroll = right - visibleWidth();
    }
    setScroll(scroll);
}

void TabStrip::setScroll(int scroll) {
    scroll = std::clamp(scroll, 0, maxScroll());
    if (scroll == m_scroll) {
        return;
    }
    m_scroll = scroll;
    m_leftButton->setEnabled(m_scroll > 0);
    m_rightButton->setEnabled(m_scroll < maxScroll());
    update(tabBand());
}

void TabStrip::scrollBackward() {
    // Brings the tab before the first one that starts inside the row to the row's start.
    const auto starts = m_offsets.cend() - 1;
    const auto firstInside = std::lower_bound(m_offsets.cbegin(), starts, m_scroll);
    if (firstInside != m_offsets.cbegin()) {
        setScroll(*(firstInside - 1));
    }
}

void TabStrip::scrollForward() {
    // Brings the first tab that sticks out past the row's end fully into view.
    const int edge = m_scroll + visibleWidth();
    const auto end = std::upper_bound(m_offsets.cbegin() + 1, m_offsets.cend(), edge);
    if (end != m_offsets.cend()) {
        setScroll(*end - visibleWidth());
    }
}

int TabStrip::maxScroll() const {
    return std::max(0, m_offsets.back() - visibleWidth());
}

void TabStrip::updateTabs(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, count());
    if (first > last) {
        return;
    }
    const QRect band = tabBand();
    const int left = m_rowX + m_offsets.at(first - 1) - m_scroll - kPaintMargin;
    const int right = m_rowX + m_offsets.at(last) - m_scroll + kPaintMargin;
    const QRect area =
        QRect(QPoint(left, band.top()), QPoint(right, band.bottom())).intersected(band);
    if (!area.isEmpty()) {
        update(area);
    }
}

void TabStrip::updateFrom(int index) {
    const QRect band = tabBand();
    const int start =
        index >= 1 && index <= count() ? m_rowX + m_offsets.at(index - 1) - m_scroll : m_rowX;
    const QRect area = band.adjusted(std::clamp(start - kPaintMargin, 0, band.width()), 0, 0, 0);
    if (!area.isEmpty()) {
        update(area);
    }
}

QRect TabStrip::tabBand() const {
    // Tabs and the pane's top edge, which the selected tab covers.
    return QRect(0, 0, width(), std::max(m_rowArea.bottom() + 1, m_clientRect.top()));
}
