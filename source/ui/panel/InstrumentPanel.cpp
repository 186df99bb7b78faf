#include "InstrumentPanel.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "MenuActions.h"

namespace {

constexpr int kPanelWidth = 290;
constexpr int kPanelMargin = 4;
constexpr int kStatusMargin = 3;

}  // namespace

TInstrumentPanel::TInstrumentPanel(QWidget* window)
    : QWidget(window),
      toggleAction(
          NewMenuAction(this, QStringLiteral("Instrument panel"), QKeySequence(Qt::CTRL | Qt::Key_D), true)) {
    setAccessibleName(QStringLiteral("Instrument panel"));
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    layout->setSpacing(4);

    statusLine = new QLabel(this);
    // Two lines that never wrap, of a height fixed from the start: a longer status does not push the groups
    // down.
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setAccessibleName(QStringLiteral("Status"));
    statusLine->setFrameShape(QFrame::StyledPanel);
    statusLine->setMargin(kStatusMargin);
    statusLine->setText(QStringLiteral("M\nM"));
    statusLine->setFixedHeight(statusLine->sizeHint().height());
    // Read by the keyboard too: Tab reaches it, and a screen reader reads it there.
    statusLine->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    statusLine->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(statusLine);

    scroller = new QScrollArea(this);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);  // its controls take the focus, and it scrolls to each
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupsHolder = new QWidget(scroller);
    groupsLayout = new QVBoxLayout(groupsHolder);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->setSpacing(4);
    groupsLayout->addStretch(1);
    scroller->setWidget(groupsHolder);
    layout->addWidget(scroller, 1);

    hide();
    connect(toggleAction, &QAction::toggled, this, &TInstrumentPanel::SetOpen);
}

TPanelGroup* TInstrumentPanel::AddGroup(const QString& title) {
    auto* group = new TPanelGroup(title, groupsHolder);
    group->setAccessibleName(title);
    groupsLayout->insertWidget(groupsLayout->count() - 1, group);  // above the stretch
    groups << group;
    return group;
}

TPanelGroup* TInstrumentPanel::Group(const QString& title) const {
    for (TPanelGroup* group : groups)
        if (group->title() == title) return group;
    return nullptr;
}

QString TInstrumentPanel::Status() const { return statusLine->accessibleDescription(); }

bool TInstrumentPanel::Open() const { return toggleAction->isChecked(); }

void TInstrumentPanel::ShowStatus(const TStatus& status) {
    if (!Open()) return;
    // The panel's width is fixed, and so is the room for the text.
    const int room = kPanelWidth - 2 * (kPanelMargin + statusLine->frameWidth() + kStatusMargin);
    const QString text = StatusLines(status, statusLine->fontMetrics(), room).join(QLatin1Char('\n'));
    if (statusLine->text() != text) statusLine->setText(text);
    const QString whole = StatusText(status);
    if (statusLine->accessibleDescription() != whole) statusLine->setAccessibleDescription(whole);
    for (TPanelGroup* group : groups) group->Refresh();
}

// The window grows beside the chart by the panel's width, and shrinks back: the chart keeps its size. A
// window that would then reach past its screen's right edge moves left as far as it must.
void TInstrumentPanel::SetOpen(bool open) {
    QWidget* window = this->window();
    if (open == isVisible()) return;
    const int width = window->width();
    if (open) {
        minimumWidthClosed = window->minimumWidth();
        window->setMinimumWidth(minimumWidthClosed + kPanelWidth);
        setVisible(true);
        window->resize(width + kPanelWidth, window->height());
        if (const QScreen* screen = window->screen(); screen && window->isVisible()) {
            const QRect room = screen->availableGeometry();
            const int beyond = window->frameGeometry().right() - room.right();
            if (beyond > 0) window->move(std::max(room.left(), window->x() - beyond), window->y());
        }
    } else {
        setVisible(false);
        window->setMinimumWidth(minimumWidthClosed);
        window->resize(width - kPanelWidth, window->height());
    }
}
