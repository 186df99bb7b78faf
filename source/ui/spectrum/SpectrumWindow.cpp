/*
 * Charts the level of blocks of samples over frequency, with a text readout above the chart.
 * TTrace::changed leads to TraceChanged, which copies a newly published block into `block` and
 * either calls Update at once or arms deferredUpdate, so that analyses keep their minimum
 * distance. Update analyses the block, draws it and writes the readout; `shown` then keeps the
 * address of that result for redrawing, and is cleared when the TSpectrum is replaced. The menus'
 * entries call the Choose methods, and Apply goes through the same entries. A change that makes
 * the gathered samples useless marks the tap's publications as seen and drops blockKept.
 */
#include "SpectrumWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLabel>
#include <QLineSeries>
#include <QList>
#include <QLogValueAxis>
#include <QMenu>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Constants.h"
#include "MenuActions.h"
#include "Settings.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

// 1/30 s, rounded up.
constexpr qint64 kMinimumUpdateIntervalNs =
    (1'000'000'000 + TSpectrumWindow::MAX_UPDATES_PER_SECOND - 1) / TSpectrumWindow::MAX_UPDATES_PER_SECOND;
constexpr int kStartWidth = 640;
constexpr int kStartHeight = 420;
// Below the readout, the chart keeps at least this much: its axes and a plot area one can read.
constexpr int kChartMinimumWidth = 320;
constexpr int kChartMinimumHeight = 220;

// The menus' entries are those of Settings.h, whose codes are the analysis's own.
static_assert(static_cast<int>(TWindowFunction::Rectangular) == settings::kWindowFunction.Count() - 1);
// AveragingOf casts a choice's kind straight to TAveraging::Kind, so the two numberings must
// agree; the build stops here if the last entry's does not.
static_assert(TAveraging::EXPONENTIAL == settings::kAveraging.choices.back().value.kind);
// The window starts at the settings' defaults.
static_assert(TStreamTap::DEFAULT_LENGTH == settings::kFftSize.Default().value);
static_assert(TSpectrumWindow::LEVEL_MAX_DBFS == settings::kReferenceLevel.Default().value);
// CreateChart derives the first dB per division from these constants, while the submenu ticks the
// setting's default. Were they unequal, the ticked entry would not be the scale on the axis.
static_assert(TSpectrumWindow::LEVEL_MAX_DBFS - TSpectrumWindow::LEVEL_MIN_DBFS ==
              TSpectrumWindow::LEVEL_DIVISIONS * settings::kDbPerDivision.Default().value);

// A setting's entries as its submenu shows them.
template <typename Choice>
QStringList Texts(const settings::TSetting<Choice>& setting) {
    // The order is kept, so an entry's index in the submenu is also its index in setting.choices;
    // the handlers and ChooseValue rely on that.
    QStringList texts;
    for (const Choice& choice : setting.choices) texts << QString::fromUtf8(choice.text);
    return texts;
}

TAveraging AveragingOf(const settings::TAveragingChoice& choice) {
    return {static_cast<TAveraging::Kind>(choice.kind), choice.count};
}

QString Decibels(double value) { return QString::number(value, 'f', 1); }

QString RatioInDecibels(double ratio) { return Decibels(20.0 * std::log10(std::max(ratio, 1e-10))); }

// The readout wraps only between its items, never inside one.
QString Item(QString text) { return text.replace(QLatin1Char(' '), QChar::Nbsp); }

// These ordinary spaces are where the label may break the line, as Item has made those within an
// item non-breaking.
QString ItemsOnALine(const QStringList& items) { return items.join(QStringLiteral("    ")); }

// The peak's frequency in the digits its uncertainty allows: the last one no finer than twice the uncertainty
// (tens of hertz, rounded, where that is coarser than 1 Hz), and none finer than 0.01 Hz.
QString PeakFrequencyText(double hz, double uncertaintyHz) {
    constexpr int kFinestDecimals = 2;
    // An uncertainty of 0.03 Hz gives -log10(0.06) = 1.22, so one decimal; 3 Hz gives -log10(6) =
    // -0.78, so -1, which means steps of ten hertz. An uncertainty of zero or less has no
    // logarithm to use and takes the finest.
    const int decimals =
        uncertaintyHz > 0
            ? std::min(kFinestDecimals, static_cast<int>(std::floor(-std::log10(2 * uncertaintyHz))))
            : kFinestDecimals;
    if (decimals >= 0) return QString::number(hz, 'f', decimals);
    // For decimals of -1 the step is 10, and 1234.6 Hz is shown as 1230.
    const double step = std::pow(10.0, -decimals);
    return QString::number(std::round(hz / step) * step, 'f', 0);
}

}  // namespace

// Needs a mainWindow that is not null: it becomes the parent, and its events are watched.
// Qt::Window still makes this a window of its own. The spectrum and the block are sized from
// fftSize, which must have its value before they are initialised.
TSpectrumWindow::TSpectrumWindow(TTrace& trace, std::shared_ptr<TStreamTap> streamTap, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      tap(std::move(streamTap)),
      trace(trace),
      spectrum(std::make_unique<TSpectrum>(fftSize, SAMPLE_RATE_HZ, FULL_SCALE)),
      block(static_cast<size_t>(fftSize)),
      toggleAction(
          NewMenuAction(this, QStringLiteral("Spectrum"), QKeySequence(Qt::CTRL | Qt::Key_F), true)) {
    setWindowTitle(QStringLiteral("Spectrum"));
    // Connected to triggered, not toggled: showEvent and hideEvent call setChecked to follow the
    // window, and that must not come back here as another setVisible.
    connect(toggleAction, &QAction::triggered, this, &QWidget::setVisible);
    // Ctrl+F closes the window from the window itself too.
    addAction(toggleAction);

    readout = new QLabel(this);
    readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout->setContentsMargins(8, 4, 8, 4);
    readout->setWordWrap(true);
    // The order matters: CreateContextMenu hangs its actions on the chartView made here,
    // KeepReadoutWhole measures with the readout's font and margins, and ShowNothing clears both
    // series.
    CreateChart();
    CreateContextMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(readout);
    layout->addWidget(chartView, 1);
    KeepReadoutWhole();
    resize(kStartWidth, kStartHeight);
    ShowNothing();

    deferredUpdate.setSingleShot(true);
    deferredUpdate.setTimerType(Qt::PreciseTimer);
    connect(&deferredUpdate, &QTimer::timeout, this, &TSpectrumWindow::Update);
    connect(&trace, &TTrace::changed, this, &TSpectrumWindow::TraceChanged);
    mainWindow->installEventFilter(this);
}

TSpectrumWindow::~TSpectrumWindow() = default;

// The chart takes ownership of the axes and series added to it, and the view that of the chart, so
// the member pointers to them are not to be deleted.
void TSpectrumWindow::CreateChart() {
    // As the main chart: white, no legend, no rounded corners, a thin line without antialiasing.
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);

    CreateFrequencyAxes(chart);
    levelAxis = new QValueAxis();
    levelAxis->setTitleText(QStringLiteral("level (dBFS)"));
    levelAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(levelAxis, Qt::AlignLeft);
    ChooseLevelRange((LEVEL_MAX_DBFS - LEVEL_MIN_DBFS) / LEVEL_DIVISIONS, LEVEL_MAX_DBFS);

    // The hold's line first, so that the live one is drawn over it.
    heldSeries = new QLineSeries();
    heldSeries->setPen(QPen(QColor(160, 160, 160), 1));
    heldSeries->setVisible(false);
    series = new QLineSeries();
    series->setPen(QPen(Qt::blue, 1));
    // A series must be in the chart before an axis can be attached to it. The logarithmic axis
    // stays unattached until ChooseLogFrequency swaps it in.
    for (QLineSeries* line : {heldSeries, series}) {
        line->setPointsVisible(false);
        chart->addSeries(line);
        line->attachAxis(frequencyAxis);
        line->attachAxis(levelAxis);
    }

    chartView = new QChartView(chart, this);
    chartView->setBackgroundBrush(Qt::white);
    chartView->setRenderHint(QPainter::Antialiasing, false);
}

// Both axes sit at the bottom of the chart from the start, with one of them visible at a time.
// SetFrequencyRange sets both, so the hidden one is right when it is swapped in.
void TSpectrumWindow::CreateFrequencyAxes(QChart* chart) {
    frequencyAxis = new QValueAxis();
    frequencyAxis->setLabelFormat(QStringLiteral("%g"));
    logFrequencyAxis = new QLogValueAxis();
    logFrequencyAxis->setBase(10.0);
    logFrequencyAxis->setLabelFormat(QStringLiteral("%g"));
    logFrequencyAxis->setMinorTickCount(8);  // 2, 3, ... 9 in each decade
    logFrequencyAxis->setVisible(false);
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{frequencyAxis, logFrequencyAxis}) {
        axis->setTitleText(QStringLiteral("frequency (kHz)"));
        chart->addAxis(axis, Qt::AlignBottom);
    }
    SetFrequencyRange(SAMPLE_RATE_HZ);
}

void TSpectrumWindow::CreateContextMenu() {
    auto* group = new QActionGroup(this);
    for (int channel = 0; channel < 2; ++channel) {
        const std::string_view text = settings::kSpectrumChannel.choices[channel].text;
        channelActions[channel] = new QAction(QString::fromUtf8(text), group);
        channelActions[channel]->setCheckable(true);
        connect(channelActions[channel], &QAction::triggered, this, [this, channel] {
            // A pick by hand drops the channel a setup left waiting, which would otherwise take
            // over as soon as a second channel is recorded.
            channelOnceRecorded.reset();
            ChooseChannel(channel);
        });
    }
    channelActions[settings::kSpectrumChannel.defaultIndex]->setChecked(true);
    // TraceChanged enables it once the trace has two channels.
    channelActions[1]->setEnabled(false);
    // With this policy the view's own list of actions is its context menu, so the order of the
    // addAction calls, here and in the two methods called below, is the order of the entries.
    chartView->setContextMenuPolicy(Qt::ActionsContextMenu);
    chartView->addActions(group->actions());
    // The Menu key and Shift+F10 open the same menu at the middle of the chart.
    auto* menuKey = new QAction(QStringLiteral("Open the spectrum's menu"), this);
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(menuKey, &QAction::triggered, this, [this] {
        auto* menu = new QMenu(this);
        // Deletes the menu alone when it closes: its actions belong to other objects and stay in
        // the chart's menu.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(chartView->actions());
        menu->popup(chartView->mapToGlobal(chartView->rect().center()));
    });
    addAction(menuKey);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    chartView->addAction(separator);
    CreateAnalysisMenus();
    CreateDisplayMenus();
}

void TSpectrumWindow::CreateAnalysisMenus() {
    using settings::kAveraging, settings::kFftSize, settings::kWindowFunction;
    menus.fftSize =
        AddChoices(QStringLiteral("FFT size"), Texts(kFftSize), settings::IndexOfValue(kFftSize, fftSize),
                   [this](int index) { ChooseFftSize(kFftSize.choices[index].value); });
    menus.window = AddChoices(
        QStringLiteral("Window"), Texts(kWindowFunction), kWindowFunction.defaultIndex, [this](int index) {
            ChooseWindow(static_cast<TWindowFunction>(kWindowFunction.choices[index].value));
        });
    menus.averaging =
        AddChoices(QStringLiteral("Averaging"), Texts(kAveraging), kAveraging.defaultIndex,
                   [this](int index) { ChooseAveraging(AveragingOf(kAveraging.choices[index].value)); });
    menus.peakHold = peakHoldAction =
        AddToggle(QStringLiteral("Peak hold"), [this](bool on) { ChoosePeakHold(on); });
    resetPeakHoldAction = new QAction(QStringLiteral("Reset peak hold"), this);
    resetPeakHoldAction->setEnabled(false);
    // The spectrum is looked up when the entry is triggered, so the entry still works after
    // RebuildSpectrum has put another object in its place.
    connect(resetPeakHoldAction, &QAction::triggered, this, [this] { spectrum->ResetPeakHold(); });
    chartView->addAction(resetPeakHoldAction);
}

void TSpectrumWindow::CreateDisplayMenus() {
    menus.logFrequency =
        AddToggle(QStringLiteral("Logarithmic frequency"), [this](bool on) { ChooseLogFrequency(on); });
    using settings::kDbPerDivision, settings::kReferenceLevel;
    menus.dbPerDivision = AddChoices(
        QStringLiteral("dB per division"), Texts(kDbPerDivision), kDbPerDivision.defaultIndex,
        [this](int index) { ChooseLevelRange(kDbPerDivision.choices[index].value, levelTopDbfs); });
    // A new reference level moves the whole range: the present span divided by LEVEL_DIVISIONS
    // gives back the dB per division, which is passed on unchanged.
    menus.referenceLevel = AddChoices(QStringLiteral("Reference level"), Texts(kReferenceLevel),
                                      kReferenceLevel.defaultIndex, [this](int index) {
                                          ChooseLevelRange((levelTopDbfs - levelBottomDbfs) / LEVEL_DIVISIONS,
                                                           kReferenceLevel.choices[index].value);
                                      });
    // The minimum size is renewed before the text, so that the room for the added line is there
    // when ShowReadout writes it.
    menus.quality = AddToggle(QStringLiteral("THD+N, SINAD, SNR"), [this](bool on) {
        qualityShown = on;
        KeepReadoutWhole();
        if (shown) ShowReadout(*shown);
    });
    menus.harmonics = AddToggle(QStringLiteral("Harmonic levels"), [this](bool on) {
        harmonicsShown = on;
        KeepReadoutWhole();
        if (shown) ShowReadout(*shown);
    });
}

// `checked` merely ticks an entry: setChecked does not emit triggered, so `choose` is not called
// while the menu is built, and the state must already match. Later it runs at each trigger, even
// of the entry already ticked.
QMenu* TSpectrumWindow::AddChoices(const QString& title, const QStringList& entries, int checked,
                                   std::function<void(int)> choose) {
    auto* menu = new QMenu(title, this);
    auto* group = new QActionGroup(menu);
    for (int index = 0; index < entries.size(); ++index) {
        QAction* entry = menu->addAction(entries[index]);
        entry->setCheckable(true);
        entry->setChecked(index == checked);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [choose, index] { choose(index); });
    }
    chartView->addAction(menu->menuAction());
    return menu;
}

// Unlike the entries of AddChoices this listens to toggled, so `toggle` also runs when code
// changes the check state, but not when the state stays the same.
QAction* TSpectrumWindow::AddToggle(const QString& text, std::function<void(bool)> toggle) {
    auto* action = new QAction(text, this);
    action->setCheckable(true);
    connect(action, &QAction::toggled, this, std::move(toggle));
    chartView->addAction(action);
    return action;
}

TSpectrumSetup TSpectrumWindow::Settings() const {
    TSpectrumSetup setup;
    setup.open = toggleAction->isChecked();
    setup.channel = channelActions[1]->isChecked() ? 1 : 0;
    setup.fftSize = fftSize;
    setup.windowFunction = static_cast<int>(windowFunction);
    setup.averaging = settings::TAveragingChoice{static_cast<int>(averaging.kind), averaging.count};
    setup.peakHold = peakHoldAction->isChecked();
    setup.logFrequency = logFrequency;
    // The scale is not stored by itself; it is worked out from the range. Rounding rather than
    // truncating keeps a quotient such as 9.9999 from being saved as 9.
    setup.dbPerDivision = static_cast<int>(std::lround((levelTopDbfs - levelBottomDbfs) / LEVEL_DIVISIONS));
    setup.referenceDbfs = static_cast<int>(std::lround(levelTopDbfs));
    setup.quality = qualityShown;
    setup.harmonics = harmonicsShown;
    return setup;
}

template <typename Choice, typename Value>
void TSpectrumWindow::ChooseValue(QMenu* menu, const settings::TSetting<Choice>& setting,
                                  const std::optional<Value>& value, TRefusals& refusals) {
    // An empty value leaves the menu as it is. One that is not among the setting's choices is
    // added to the refusals, and nothing is changed for it.
    if (!value) return;
    // The submenu's entries are the setting's, in its order (AddChoices).
    const int index = settings::IndexOfValue(setting, *value);
    const QList<QAction*> entries = menu->actions();
    if (index < 0 || index >= entries.size())
        refusals.append(NoSuchEntry(menu, setting.key));
    else
        ChooseEntry(entries[index], setting.key, refusals);
}

// Opening comes last, so the other choices are already in force when the window is shown. The
// channel is the one choice that may be put off rather than made or refused at once.
TRefusals TSpectrumWindow::Apply(const TSpectrumSetup& setup) {
    TRefusals refusals;
    if (setup.channel) ChooseChannelOnceRecorded(*setup.channel);
    ChooseValue(menus.fftSize, settings::kFftSize, setup.fftSize, refusals);
    ChooseValue(menus.window, settings::kWindowFunction, setup.windowFunction, refusals);
    ChooseValue(menus.averaging, settings::kAveraging, setup.averaging, refusals);
    SwitchEntryIf(menus.peakHold, setup.peakHold, settings::kPeakHold.key, refusals);
    SwitchEntryIf(menus.logFrequency, setup.logFrequency, settings::kLogFrequency.key, refusals);
    ChooseValue(menus.dbPerDivision, settings::kDbPerDivision, setup.dbPerDivision, refusals);
    ChooseValue(menus.referenceLevel, settings::kReferenceLevel, setup.referenceDbfs, refusals);
    SwitchEntryIf(menus.quality, setup.quality, settings::kQualityReadout.key, refusals);
    SwitchEntryIf(menus.harmonics, setup.harmonics, settings::kHarmonicsReadout.key, refusals);
    SwitchEntryIf(toggleAction, setup.open, settings::kSpectrumOpen.key, refusals);
    return refusals;
}

void TSpectrumWindow::ChooseChannel(int channel) {
    tap->SetChannel(channel);
    // The block gathered so far is the other channel's.
    deferredUpdate.stop();
    // Counting what is already published as seen keeps TraceChanged from taking it for a new block
    // of the channel just chosen.
    blocksSeen = tap->Publications();
    blockKept = false;
    ShowNothing();
}

void TSpectrumWindow::ChooseChannelOnceRecorded(int channel) {
    QAction* entry = ChannelAction(channel);
    if (!entry->isEnabled()) {
        // Kept until TraceChanged finds two channels and calls this again.
        channelOnceRecorded = channel;
        return;
    }
    // Triggering the entry runs ChooseChannel, as a click does. For a channel already chosen that
    // would throw the gathered block away for nothing, hence the check.
    if (!entry->isChecked()) entry->trigger();
    channelOnceRecorded.reset();
}

void TSpectrumWindow::ChooseFftSize(int length) {
    // Picking the present size again keeps the block and the running average.
    if (length == fftSize) return;
    fftSize = length;
    tap->SetLength(length);
    // Blocks of the former size may still come: they are passed over, as is the one kept.
    deferredUpdate.stop();
    blocksSeen = tap->Publications();
    // The size of `block` is what TraceChanged compares a new block with, so it has to change
    // together with fftSize. RebuildSpectrum reads fftSize too and so comes after both.
    block.assign(static_cast<size_t>(length), 0.0f);
    blockKept = false;
    RebuildSpectrum(spectrum->SampleRateHz());
    ShowNothing();
}

// The window function is given to TSpectrum's constructor, so a new one is built and its averages
// and held peaks start afresh. The kept samples stay usable, as they are stored before any
// weighting.
void TSpectrumWindow::ChooseWindow(TWindowFunction window) {
    windowFunction = window;
    RebuildSpectrum(spectrum->SampleRateHz());
    ReanalyseOrShowNothing();
}

void TSpectrumWindow::ChooseAveraging(TAveraging chosen) {
    averaging = chosen;
    spectrum->SetAveraging(averaging);
    ReanalyseOrShowNothing();
}

void TSpectrumWindow::ChoosePeakHold(bool on) {
    spectrum->SetPeakHold(on);
    heldSeries->setVisible(on);
    // Emptied whether switched on or off, so no line from an earlier hold is left; Draw fills it
    // again from a result that carries held levels.
    heldSeries->clear();
    resetPeakHoldAction->setEnabled(on);
}

void TSpectrumWindow::ChooseLogFrequency(bool on) {
    // Set before either Draw below, since Points reads it to decide where the curve begins.
    logFrequency = on;
    QAbstractAxis* from = on ? static_cast<QAbstractAxis*>(frequencyAxis) : logFrequencyAxis;
    QAbstractAxis* to = on ? static_cast<QAbstractAxis*>(logFrequencyAxis) : frequencyAxis;
    // A logarithmic axis warns of every point at or below 0 Hz its series is given while attached to it, and
    // of an empty series, which takes the range 0 to 1 when attached. So the points for a logarithmic axis
    // come before it, those for the linear one after it, and while nothing is shown one point within the
    // logarithmic axis's range stands in as it is attached.
    if (on && shown) Draw(*shown);
    for (QLineSeries* line : {series, heldSeries}) {
        const bool standIn = on && line->count() == 0;
        if (standIn) line->replace({QPointF(LOG_AXIS_LOWEST_HZ / 1000.0, levelBottomDbfs)});
        line->detachAxis(from);
        line->attachAxis(to);
        if (standIn) line->clear();
    }
    if (!on && shown) Draw(*shown);
    from->setVisible(false);
    to->setVisible(true);
}

void TSpectrumWindow::ChooseLevelRange(double dbPerDivision, double referenceDbfs) {
    levelTopDbfs = referenceDbfs;
    levelBottomDbfs = referenceDbfs - LEVEL_DIVISIONS * dbPerDivision;
    levelAxis->setRange(levelBottomDbfs, levelTopDbfs);
    levelAxis->setTickType(QValueAxis::TicksDynamic);
    // Ticks are counted from the reference level, so one lies on the chart's top edge. Counted
    // from 0 instead, a reference of -10 with 20 dB per division would have them at -20 and -40
    // rather than at -10 and -30.
    levelAxis->setTickAnchor(levelTopDbfs);
    levelAxis->setTickInterval(dbPerDivision);
    // Points has clamped the curve to the former bottom, so moving the axis alone would leave it
    // cut at the wrong level.
    if (shown) Draw(*shown);
}

// A new TSpectrum knows nothing of the averaging and the peak hold, so both are handed over again.
// `shown` refers to a result of the one just replaced and must not outlive it. The lines stay on
// the chart until the caller draws or clears them.
void TSpectrumWindow::RebuildSpectrum(double sampleRateHz) {
    spectrum = std::make_unique<TSpectrum>(fftSize, sampleRateHz, FULL_SCALE, windowFunction);
    spectrum->SetAveraging(averaging);
    spectrum->SetPeakHold(peakHoldAction && peakHoldAction->isChecked());
    shown = nullptr;
}

void TSpectrumWindow::FollowRate(double sampleRateHz) {
    // Rebuilding loses the averages, so it is done just when the rate differs: another rate gives
    // the bins another width, and their levels cannot be averaged together.
    if (sampleRateHz == spectrum->SampleRateHz()) return;
    RebuildSpectrum(sampleRateHz);
    SetFrequencyRange(sampleRateHz);
}

// The axes are in kHz and end at half the rate: 48000 Hz gives 24.
void TSpectrumWindow::SetFrequencyRange(double sampleRateHz) {
    SetAxisRange(frequencyAxis, 0.0, sampleRateHz / 2 / 1000.0);
    logFrequencyAxis->setRange(LOG_AXIS_LOWEST_HZ / 1000.0, sampleRateHz / 2 / 1000.0);
}

void TSpectrumWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tap->SetWanted(true);
    // Keeps the menu's tick right however the window was opened; hideEvent does the same for
    // closing.
    toggleAction->setChecked(true);
}

void TSpectrumWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed, it costs nothing: the painter stops collecting at its next sweep, and a later opening shows
    // only samples from then on.
    tap->SetWanted(false);
    toggleAction->setChecked(false);
    deferredUpdate.stop();
    // What was published up to now counts as seen, so the next opening does not take it for new.
    blocksSeen = tap->Publications();
    blockKept = false;
    ShowNothing();
}

bool TSpectrumWindow::eventFilter(QObject* watched, QEvent* event) {
    // The main window hidden by a close (not minimised by the window manager, which is spontaneous).
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) close();
    return QWidget::eventFilter(watched, event);
}

void TSpectrumWindow::TraceChanged() {
    // Only a sweep handed over with a new block counts; the block is kept at once, since the painter may
    // publish another before the update runs.
    const bool twoChannels = trace.ChannelCount() == 2;
    // The channel entries are kept up to date even while the window is hidden; the test of
    // isVisible comes after them.
    channelActions[1]->setEnabled(twoChannels);
    if (!twoChannels && channelActions[1]->isChecked()) {
        // setChecked does not emit triggered, so the channel has to be changed by the call that
        // follows.
        channelActions[0]->setChecked(true);
        ChooseChannel(0);
    }
    // Must come after the entry is enabled above, or the channel would just be put off again.
    if (twoChannels && channelOnceRecorded) ChooseChannelOnceRecorded(*channelOnceRecorded);
    if (!isVisible() || tap->Publications() == blocksSeen) return;
    blocksSeen = tap->Publications();
    // A block collected before the FFT size changed is of the former size.
    if (tap->Latest().size() != block.size()) return;
    std::ranges::copy(tap->Latest(), block.begin());
    blockKept = true;
    // The pending update will analyse `block`, which now holds these newer samples; the ones it
    // held before are skipped.
    if (deferredUpdate.isActive()) return;
    // Before the first update the clock is not valid, and the full interval is assumed so that the
    // first block is shown at once.
    const qint64 since = sinceUpdate.isValid() ? sinceUpdate.nsecsElapsed() : kMinimumUpdateIntervalNs;
    // The wait is rounded up to whole milliseconds, as the timer takes no less: 10 ms after an
    // update, 23.33 ms of the 33.33 ms are left and the timer gets 24. With 23 it could fire too
    // early.
    if (since >= kMinimumUpdateIntervalNs)
        Update();
    else
        deferredUpdate.start(static_cast<int>((kMinimumUpdateIntervalNs - since + 999'999) / 1'000'000));
}

void TSpectrumWindow::Update() {
    // Restarted before the analysis, so the interval runs from start to start and the time spent
    // analysing and drawing is part of it.
    sinceUpdate.start();
    ShowSpectrumOf(block);
}

void TSpectrumWindow::ReanalyseOrShowNothing() {
    // A pending update would analyse the same block again.
    deferredUpdate.stop();
    if (blockKept && isVisible())
        Update();
    else
        ShowNothing();
}

void TSpectrumWindow::ShowSpectrumOf(std::span<const float> samples) {
    // Must come first: it may replace the spectrum, which would invalidate a result already taken
    // from it, and Draw needs the bin width of the rate the samples have.
    FollowRate(trace.SampleRateHz());
    const TSpectrumResult& result = spectrum->Analyse(samples);
    Draw(result);
    ShowReadout(result);
    shown = &result;
    emit updated();
}

void TSpectrumWindow::Draw(const TSpectrumResult& result) {
    series->replace(Points(result.levelsDbfs));
    // A result without held levels leaves the held line as it is; clearing it is up to
    // ChoosePeakHold and ShowNothing.
    if (!result.heldDbfs.empty()) heldSeries->replace(Points(result.heldDbfs));
}

// Turns the levels into points, x in kHz. With many bins it divides the axis into columns and
// keeps the highest bin of each at its own frequency, so thinning neither lowers nor shifts a
// peak.
QList<QPointF> TSpectrumWindow::Points(const std::vector<double>& levelsDbfs) const {
    const double binWidthKhz = spectrum->BinWidthHz() / 1000.0;
    // A logarithmic axis starts at 20 Hz: the bins below have no place on it.
    const size_t first =
        logFrequency ? static_cast<size_t>(std::ceil(LOG_AXIS_LOWEST_HZ / 1000.0 / binWidthKhz)) : 0;
    // With bins 46.875 Hz apart, 20 / 46.875 is rounded up to 1. On a logarithmic axis bin 0, at 0
    // Hz, is thus left out, as its logarithm would be minus infinity.
    const size_t bins = levelsDbfs.size();
    const bool everyBin = bins <= static_cast<size_t>(MOST_BINS_DRAWN_EACH);
    const double lowest = logFrequency ? std::log(LOG_AXIS_LOWEST_HZ / 1000.0) : 0.0;
    const double highest = logFrequency ? std::log((bins - 1) * binWidthKhz) : (bins - 1) * binWidthKhz;
    // Two columns a pixel: the line still reaches every peak's top.
    const double columns = 2.0 * std::max(chartView->chart()->plotArea().width(), 1000.0);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(std::min(bins, static_cast<size_t>(columns) + 2)));
    long lastColumn = -1;
    for (size_t k = first; k < bins; ++k) {
        const double x = k * binWidthKhz;
        // Below the chart's bottom the line runs along it.
        const double y = std::max(levelsDbfs[k], levelBottomDbfs);
        const double position = logFrequency ? std::log(x) : x;
        // For 32769 bins and 2000 columns on the linear axis, bin 16384 falls in column 1000 and
        // about 16 bins share a column. On the logarithmic axis the low bins lie columns apart and
        // stay single, while many of the high ones merge.
        const long column =
            everyBin ? static_cast<long>(k) : std::lround((position - lowest) / (highest - lowest) * columns);
        if (column != lastColumn || points.isEmpty()) {
            points.append(QPointF(x, y));
            lastColumn = column;
        } else if (y > points.back().y()) {
            // Bins come in rising frequency, so replacing the last point keeps the list ordered by
            // x.
            points.back() = QPointF(x, y);
        }
    }
    return points;
}

void TSpectrumWindow::ShowNothing() {
    shown = nullptr;
    series->clear();
    heldSeries->clear();
    readout->setText(QStringLiteral("Gathering %1 samples...").arg(fftSize));
}

void TSpectrumWindow::ShowReadout(const TSpectrumResult& result) { readout->setText(ReadoutText(result)); }

QString TSpectrumWindow::ReadoutText(const TSpectrumResult& result) const {
    QStringList first;
    if (!result.peak) {
        first << Item(QStringLiteral("Peak: none"));
    } else {
        first << Item(
            QStringLiteral("Peak: %1 Hz, %2 dBFS")
                .arg(PeakFrequencyText(result.peak->frequencyHz, result.peak->frequencyUncertaintyHz),
                     Decibels(result.peak->levelDbfs)));
        // Tells three cases apart: a THD, harmonics of which none counted, and no harmonic in
        // range at all. A peak at 15 kHz sampled at 48 kHz is the last case, as its second
        // harmonic, 30 kHz, lies above 24 kHz.
        const QString nyquistKhz = QString::number(spectrum->SampleRateHz() / 2 / 1000, 'g', 4);
        // Of the harmonics below half the rate, those above the noise.
        if (result.thd)
            first << Item(QStringLiteral("THD: %1 % (%2 dB, %3 of %4 harmonics below %5 kHz)")
                              .arg(QString::number(*result.thd * 100.0, 'f', 2), RatioInDecibels(*result.thd))
                              .arg(result.thdHarmonics)
                              .arg(result.harmonics.size())
                              .arg(nyquistKhz));
        else if (!result.harmonics.empty())
            first << Item(QStringLiteral("THD: no harmonic above the noise"));
        else
            first << Item(QStringLiteral("THD: no harmonic below %1 kHz").arg(nyquistKhz));
    }
    if (averaging.kind == TAveraging::LATEST)
        first << Item(QStringLiteral("Average: %1 of %2").arg(result.averaged).arg(averaging.count));
    else if (averaging.kind == TAveraging::EXPONENTIAL)
        first << Item(QStringLiteral("Average: exponential, 1/%1").arg(averaging.count));
    QStringList lines{ItemsOnALine(first)};
    if (qualityShown && result.quality) {
        const TSignalQuality& quality = *result.quality;
        // The percentage is the same figure as the decibels: -40 dB gives 100 * 10^(-2) = 1.000 %.
        lines << ItemsOnALine(
            {Item(QStringLiteral("THD+N: %1 dB (%2 %)")
                      .arg(Decibels(quality.thdPlusNoiseDb),
                           QString::number(100.0 * std::pow(10.0, quality.thdPlusNoiseDb / 20.0), 'f', 3))),
             Item(QStringLiteral("SINAD: %1 dB").arg(Decibels(quality.sinadDb))),
             Item(QStringLiteral("SNR: %1 dB").arg(Decibels(quality.snrDb)))});
    }
    if (harmonicsShown && !result.harmonics.empty()) {
        QStringList items{Item(QStringLiteral("Harmonics (dBFS):"))};
        // The list begins at the second harmonic, hence h + 2 as its label. KeepReadoutWhole
        // reserves room for HARMONICS_LISTED items, so no more may be shown.
        const int listed = std::min(static_cast<int>(result.harmonics.size()), HARMONICS_LISTED);
        for (int h = 0; h < listed; ++h)
            items << Item(QStringLiteral("%1: %2").arg(h + 2).arg(Decibels(result.harmonics[h].levelDbfs)));
        lines << items.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// Sets the window's minimum size so that the readout is not cut off. The sample texts mirror those
// of ReadoutText: an item added or lengthened there must be changed here too.
void TSpectrumWindow::KeepReadoutWhole() {
    // The longest each item can be: six-digit frequencies, five-digit harmonic counts, three-digit levels.
    QStringList longest{
        Item(QStringLiteral("Peak: 96000.00 Hz, -100.0 dBFS")),
        Item(QStringLiteral("THD: 100.00 % (-100.0 dB, 99999 of 99999 harmonics below 96 kHz)")),
        Item(QStringLiteral("Average: exponential, 1/16"))};
    QStringList lines{ItemsOnALine(longest)};
    if (qualityShown)
        lines << ItemsOnALine({Item(QStringLiteral("THD+N: -100.0 dB (100.000 %)")),
                               Item(QStringLiteral("SINAD: 100.0 dB")),
                               Item(QStringLiteral("SNR: -100.0 dB"))});
    if (harmonicsShown) {
        QStringList items{Item(QStringLiteral("Harmonics (dBFS):"))};
        for (int h = 0; h < HARMONICS_LISTED; ++h) items << Item(QStringLiteral("10: -100.0"));
        lines << items.join(QLatin1Char(' '));
    }
    // The widest item fits the window's narrowest width; the readout then takes as many lines as it needs.
    int widest = 0;
    // The THD+N item counts even while it is switched off, so switching it does not change the
    // minimum width.
    for (const QString& item : longest + QStringList{Item(QStringLiteral("THD+N: -100.0 dB (100.000 %)"))})
        widest = std::max(widest, readout->fontMetrics().horizontalAdvance(item));
    const QMargins margins = readout->contentsMargins();
    const int width = std::max(kChartMinimumWidth, widest + margins.left() + margins.right() + 2);
    // A throwaway label with the readout's font, margins and wrapping tells how high the text gets
    // at the narrowest width. A wider window needs no more lines, so that height is enough for it
    // as well.
    QLabel probe(lines.join(QLatin1Char('\n')));
    probe.setFont(readout->font());
    probe.setContentsMargins(margins);
    probe.setWordWrap(true);
    setMinimumSize(width, probe.heightForWidth(width) + kChartMinimumHeight);
}
