#include "MainFormImpl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QValueAxis>

#include "CalibrationDialog.h"
#include "CaptureFailure.h"
#include "CaptureFormatMenu.h"
#include "ChartAccessible.h"
#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "Cursors.h"
#include "DataOut.h"
#include "DeviceMenu.h"
#include "FocusMark.h"
#include "GeneratorWindow.h"
#include "Instrument.h"
#include "InstrumentPanel.h"
#include "LabelledComboBox.h"
#include "OutputOff.h"
#include "ResponseWindow.h"
#include "SaveDialog.h"
#include "Session.h"
#include "Settings.h"
#include "SetupMenu.h"
#include "SpectrumWindow.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "TraceZoom.h"
#include "TriggerControls.h"
#include "TriggerMarks.h"
#include "VerticalControls.h"
#include "WindowPlacement.h"
#include "WindowShortcutsFirst.h"
#include "XYMode.h"
#include "platform/Application.h"
#include "platform/Assertions.h"
#include "platform/CloseRequests.h"
#include "platform/audio/WaveIn.h"

namespace {

constexpr int kClientWidth = 742;
constexpr int kClientHeight = 473;
constexpr int kPanelHeight = 97;

// The controls' positions were drawn for a narrow 8-point sans. Liberation Sans (Debian's fonts-liberation2,
// installed by scripts/setup.sh) has Arial's widths, with which every label, button and combo box entry fits
// its control at those positions; Debian's default sans (DejaVu) is wider and does not.
constexpr char kFontFamily[] = "Liberation Sans";
constexpr int kFontPointSize = 8;
// How often the band shows the output's underruns afresh.
constexpr int kOutputStatusMs = 250;

QLabel* NewLabel(QWidget* parent, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->move(left, top);
    label->adjustSize();  // labels size themselves to their text
    return label;
}

// A combo box of a setting's entries, in their order and with their texts (Settings.h).
// Named for a screen reader by `label`, the text beside it.
template <typename Choice>
QComboBox* NewDropDownList(QWidget* parent, QRect geometry, const settings::TSetting<Choice>& setting,
                           const char* label) {
    auto* combo = new TLabelledComboBox(QString::fromUtf8(label), parent);
    combo->setGeometry(geometry);
    for (const Choice& choice : setting.choices) combo->addItem(QString::fromUtf8(choice.text));
    return combo;
}

// The whole trigger as the window shows it, for the painter to take in one piece: the panel's type and level
// (the slider's position, which leads its value while the user moves it), the channel chosen, the menu's
// rules.
static_assert(settings::kTriggerType.choices[TRIGGER_FALLING].value == TRIGGER_FALLING);
TTriggerSettings TriggerShown(const TMainForm& window) {
    TTriggerSettings shown;
    const int type = window.cmbTriggerType->currentIndex();
    if (settings::kTriggerType.Has(type))
        shown.type = static_cast<TTriggerType>(settings::kTriggerType.choices[type].value);
    shown.level = static_cast<int8_t>(window.tkbTriggerLevel->sliderPosition());
    shown.channel = static_cast<uint8_t>(window.captureFormats->TriggerChosen());
    window.triggerControls->ApplyTo(shown);
    return shown;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    CreateComponents();
    BindHandlers();
    FormCreate();
    CreateInstrumentPanel();
    CreateKeyboardAccess();
    DescribeChart();
    platform::WatchCloseRequests(*this, [this] { close(); });
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::closeEvent(QCloseEvent* event) {
    closing = true;
    platform::Application::RejectOpenDialogs();
    QWidget::closeEvent(event);
}

void TMainForm::CreateComponents() {
    setWindowTitle(QString::fromUtf8("Trabalho Prático I - Zelt - Varnel e Quelin - 2003/2"));
    QFont font = QApplication::font();
    font.setFamily(QString::fromUtf8(kFontFamily));
    font.setPointSize(kFontPointSize);
    setFont(font);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    pnlControls = new QWidget(this);
    pnlControls->setFixedHeight(kPanelHeight);
    CreateChart();
    CreateSession();
    CreateChartMenu();
    // The chart shows no focus and takes no key: the keyboard belongs to the panel's controls.
    Chart->setFocusPolicy(Qt::NoFocus);
    CreateSpectrumWindow();
    CreateResponseWindow();
    instrument = new TInstrument(*trace, *traceView, *chartBand, chartMenu, this);
    AddChartMenuGroup(instrument->Actions());
    CreateCalibrationMenu();
    CreateTimeBaseMenu();
    CreateTriggerControls();
    CreateVerticalControls();

    // The panel and the chart; the instrument panel, once made, beside them on the right.
    auto* beside = new QHBoxLayout(this);
    beside->setContentsMargins(0, 0, 0, 0);
    beside->setSpacing(0);
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlControls);
    layout->addWidget(Chart, 1);
    beside->addLayout(layout, 1);

    Label1 = NewLabel(pnlControls, "Source:", 13, 56);
    Label2 = NewLabel(pnlControls, "Horiz. View: ", 224, 56);
    Label3 = NewLabel(pnlControls, "Trigger:", 501, 16);
    Label4 = NewLabel(pnlControls, "Nível do Trigger:", 453, 56);
    lblTriggerLevel = NewLabel(pnlControls, "0", 704, 59);
    Label5 = NewLabel(pnlControls, "Vert. View: ", 226, 16);

    btnStartStop = new QPushButton(QStringLiteral("Start"), pnlControls);
    btnStartStop->setGeometry(24, 16, 75, 25);
    cmbSource = NewDropDownList(pnlControls, {56, 56, 145, 21}, settings::kSource, "Source");
    cmbHorizResolution = NewDropDownList(pnlControls, {288, 56, 145, 21}, settings::kTimeSpan, "Horiz. View");
    cmbTriggerType = NewDropDownList(pnlControls, {544, 16, 145, 21}, settings::kTriggerType, "Trigger");
    tkbTriggerLevel = new QSlider(Qt::Horizontal, pnlControls);
    tkbTriggerLevel->setGeometry(536, 56, 161, 33);
    tkbTriggerLevel->setRange(settings::kTriggerLevel.min, settings::kTriggerLevel.max);
    tkbTriggerLevel->setValue(settings::kTriggerLevel.defaultValue);
    tkbTriggerLevel->setTickInterval(15);
    tkbTriggerLevel->setTickPosition(QSlider::TicksBelow);
    tkbTriggerLevel->setSingleStep(1);
    tkbTriggerLevel->setPageStep(2);
    bntSaveBMP = new QPushButton(QStringLiteral("Save BMP..."), pnlControls);
    bntSaveBMP->setGeometry(120, 16, 75, 25);
    cmbVertResolution =
        NewDropDownList(pnlControls, {288, 16, 145, 21}, settings::kVerticalRange, "Vert. View");
    NameForScreenReaders();

    // In reading order: the top row left to right, then the second.
    setTabOrder(Chart, btnStartStop);
    setTabOrder(btnStartStop, bntSaveBMP);
    setTabOrder(bntSaveBMP, cmbVertResolution);
    setTabOrder(cmbVertResolution, cmbTriggerType);
    setTabOrder(cmbTriggerType, cmbSource);
    setTabOrder(cmbSource, cmbHorizResolution);
    setTabOrder(cmbHorizResolution, tkbTriggerLevel);
    btnStartStop->setFocus();  // the first of the tab order, once the window is active

    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    layout->activate();
    PlaceCentredOnItsScreen(*this);
}

void TMainForm::CreateChart() {
    auto* chart = new QChart();
    chart->setTitle(QString());
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);
    trace = std::make_unique<TTrace>();
    traceView = std::make_unique<TTraceView>(*trace, chart);

    Chart = new TChartView(chart, this);
    Chart->setBackgroundBrush(Qt::white);  // the chart alone leaves a grey margin around it
    Chart->setRenderHint(QPainter::Antialiasing, false);
    traceView->DrawOn(*Chart);
    chartBand = std::make_unique<TChartBand>(chart);
}

void TMainForm::CreateChartMenu() {
    chartMenu = new QMenu(Chart);
    Chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!chartMenu->isEmpty()) chartMenu->popup(Chart->mapToGlobal(at));
    });
}

void TMainForm::AddChartMenuGroup(const QList<QAction*>& actions) {
    if (!chartMenu->isEmpty()) chartMenu->addSeparator();
    chartMenu->addActions(actions);
    // Added to the window as well, so that their shortcuts work whichever control has the focus.
    addActions(actions);
}

void TMainForm::CreateSpectrumWindow() {
    // The tap is shared: the window, a child of this one, goes only after this window's own members.
    spectrumWindow = new TSpectrumWindow(*trace, session->StreamTap(), this);
    AddChartMenuGroup({spectrumWindow->ToggleAction()});
}

void TMainForm::CreateResponseWindow() {
    // It plays on the session's output and records the input device beside the capture.
    responseWindow = new TResponseWindow(session->Output(), *platform::audio::WaveInDriver::Current(), this);
    // The excitation keeps to the same level limit as the generator.
    responseWindow->SetLevelLimit([this] { return session->FunctionGenerator().LevelLimitDbfs(); });
    AddChartMenuGroup({responseWindow->ToggleAction()});
}

void TMainForm::CreateTimeBaseMenu() {
    timeBase = new TTimeBaseMenu(this);
    AddChartMenuGroup(QList<QAction*>{timeBase->Menu()->menuAction()} << timeBase->StepActions());
    connect(timeBase, &TTimeBaseMenu::stepChosen, this, [this](int step) { session->SetTimeBaseStep(step); });
    timeBase->OfferFrom(session->ShortestTimeBaseStep());
    timeBase->Show(session->TimeBaseStep());
}

// The session's time base, in the menu and in "Horiz. View": its entry while the span is one of the panel's,
// and none chosen while it is not.
void TMainForm::ShowTimeBase(int step) {
    if (timeBase) timeBase->Show(step);
    if (cmbHorizResolution) cmbHorizResolution->setCurrentIndex(settings::PanelEntryOfTimeBase(step));
    ShowPanelStatus();
}

void TMainForm::CreateTriggerControls() {
    triggerControls = new TTriggerControls(*trace, *chartBand, this);
    triggerMarks = new TTriggerMarks(*trace, *traceView);
    triggerMarks->setParent(this);
    traceZoom = new TTraceZoom(*trace, *traceView, *Chart, this);
    AddChartMenuGroup(triggerControls->Actions() << traceZoom->resetAction);
    AddChartMenuGroup(traceZoom->Actions() << traceView->interpolationAction);
    traceZoom->FollowAcquisition([this] { return session && session->Running(); },
                                 [this] { return triggerMarks->TriggerTimeMs(); });
    // The session keeps the rules for the painters it makes anew.
    connect(triggerControls, &TTriggerControls::rulesChanged, this, [this] {
        if (session && captureFormats) session->SetTrigger(TriggerShown(*this));
        triggerMarks->SetPositionPercent(triggerControls->PositionPercent());
    });
    connect(triggerMarks, &TTriggerMarks::positionDragged, triggerControls,
            &TTriggerControls::SetPositionPercent);
    connect(triggerControls->marksAction, &QAction::toggled, this, &TMainForm::ShowTriggerMarks);
}

void TMainForm::CreateCalibrationMenu() {
    calibration = new TCalibrationMenu([this](int channel) { return instrument->PresentRms(channel); }, this);
    AddChartMenuGroup({calibration->calibrateAction});
    connect(calibration, &TCalibrationMenu::changed, this, &TMainForm::FollowCalibrations);
}

void TMainForm::FollowCalibrations() {
    const TCalibrations& channels = calibration->Calibrations();
    const int recorded = calibration->ChannelsRecorded();
    const bool xy = xyMode && xyMode->On();
    instrument->SetCalibrations(channels, LevelAxisChannel(channels, recorded, xy));
    if (dataOut) dataOut->SetCalibrations(channels);
    if (verticalControls) {
        verticalControls->SetUnits({channels[0].voltsPerUnit, channels[1].voltsPerUnit});
        verticalControls->SetXY(xy);
        verticalControls->SetPanelTitle(LevelAxisTitle(channels, recorded, xy));
    } else {
        LeftAxis()->setTitleText(LevelAxisTitle(channels, recorded, xy));
    }
    if (xyMode) xyMode->SetChannel1Title(XYChannel1Title(channels));
}

void TMainForm::CreateVerticalControls() {
    verticalControls = new TVerticalControls(*traceView, this);
    QAction* autosetAction = CreateAutoset();
    triggerLevelAction = NewMenuAction(this, QStringLiteral("Trigger level..."),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    OnTriggered(triggerLevelAction, [this] { AskTriggerLevel(); });
    AddChartMenuGroup(verticalControls->Actions() << autosetAction << triggerLevelAction);
    connect(verticalControls, &TVerticalControls::conditioningChanged, this, [this] {
        session->SetConditioning(verticalControls->Conditioning());
        ShowCoupling();
    });
    // The level line stands on the trigger channel's levels, which a scale or position moves.
    connect(verticalControls, &TVerticalControls::changed, this,
            [this] { triggerMarks->SetChannel(TriggerShown(*this).channel); });
    connect(trace.get(), &TTrace::changed, this, &TMainForm::ShowCoupling);
}

bool TMainForm::SetTriggerLevel(double level) {
    const int channel = TriggerShown(*this).channel;
    const double unit = calibration->Calibrations()[channel].voltsPerUnit.value_or(1.0);
    const double units = std::round(level / unit);
    if (!(units >= tkbTriggerLevel->minimum() && units <= tkbTriggerLevel->maximum())) return false;
    tkbTriggerLevel->setValue(static_cast<int>(units));
    tkbTriggerLevelChange();
    return true;
}

// A small dialog asks the level in the trigger channel's unit, within the slider's range.
void TMainForm::AskTriggerLevel() {
    const int channel = TriggerShown(*this).channel;
    const std::optional<double> volts = calibration->Calibrations()[channel].voltsPerUnit;
    const double unit = volts.value_or(1.0);
    const QString name = volts ? QStringLiteral("V") : QStringLiteral("sample units");
    bool ok = false;
    const double level =
        QInputDialog::getDouble(this, QStringLiteral("Trigger level"),
                                QStringLiteral("Level of channel %1, in %2:").arg(channel + 1).arg(name),
                                tkbTriggerLevel->value() * unit, tkbTriggerLevel->minimum() * unit,
                                tkbTriggerLevel->maximum() * unit, volts ? 6 : 0, &ok);
    if (ok) SetTriggerLevel(level);
}

// An AC coupled channel is tagged in the band, "settling" until its filter has settled.
void TMainForm::ShowCoupling() {
    // While the session ends, its last plots come with no session to ask.
    if (!session) return;
    QStringList tags;
    const int recorded = session->Format().channels;
    for (int channel = 0; channel < recorded; ++channel) {
        if (!verticalControls->Vertical(channel).ac) continue;
        const QString name =
            recorded == 2 ? QStringLiteral("Ch%1 AC").arg(channel + 1) : QStringLiteral("AC");
        tags << (session->AcSettling(channel) ? name + QStringLiteral(" settling") : name);
    }
    chartBand->SetText(QStringLiteral("coupling"), tags.join(QStringLiteral("  ")));
}

// The trigger's marks stand on the time axis: X-Y mode has none.
void TMainForm::ShowTriggerMarks() {
    triggerMarks->SetSwitchedOn(triggerControls->marksAction->isChecked() && !(xyMode && xyMode->On()));
}

// A file dialog starts a thread of its own that watches the file system; it is made when the user first
// saves, not for the whole life of the window.
void TMainForm::CreateSaveDialog() {
    if (savDialog) return;
    savDialog = new TSaveDialog(this, QString::fromUtf8("Salvar imagem como..."),
                                {QStringLiteral("Arquivos Bitmap (*.bmp *.BMP)")}, QStringLiteral("bmp"));
}

QValueAxis* TMainForm::LeftAxis() const { return traceView->LeftAxis(); }

QValueAxis* TMainForm::BottomAxis() const { return traceView->BottomAxis(); }

void TMainForm::FormCreate() {
    captureFormats = new TCaptureFormatMenu(session->Device(), this);
    xyMode = new TXYMode(*traceView, Chart->chart(), this);
    ShowWorkersFormat(session->Format());
    dataOut = std::make_unique<TDataOut>(this, Chart, *trace, *chartBand, session->FrameTap());
    dataOut->FollowCapture([this] { return session->Format(); },
                           [this] { return session ? session->LostFrames() : 0; });
    connect(dataOut.get(), &TDataOut::recordingChanged, this,
            [this](bool recording) { session->PaceForRecording(recording); });
    AddChartMenuGroup(dataOut->Actions());
    CreateCaptureFormatMenu();
    CreateOutputMenu();
    CreateGeneratorWindow();
    inputDevices = std::make_unique<TDeviceMenu>(session->Device(), this);
    AddChartMenuGroup({inputDevices->Menu()->menuAction()});
    // While running, the device chosen is recorded from at once.
    connect(inputDevices.get(), &TDeviceMenu::chosen, this, [this] { session->InputDeviceChosen(); });
    setupMenu = new TSetupMenu(
        *this, [this] { return CollectSetup(); }, [this](const TSetup& setup) { return ApplySetup(setup); });
    AddChartMenuGroup(setupMenu->Actions());
    // Selecting from code runs no handler.
    cmbSource->setCurrentIndex(settings::kSource.defaultIndex);
    cmbHorizResolution->setCurrentIndex(settings::kTimeSpan.defaultIndex);
    cmbTriggerType->setCurrentIndex(settings::kTriggerType.defaultIndex);
    cmbVertResolution->setCurrentIndex(settings::kVerticalRange.defaultIndex);
    // The painter starts with 200 ms sweeps; the selector shows "100 ms": make the two agree.
    session->SetTimeBaseStep(settings::kTimeBase.defaultIndex);
}

void TMainForm::BindHandlers() {
    // Every handler runs through the application's guard: an error that escapes it is shown, and the program
    // goes on. activated and actionTriggered come from the user only, never from a selection made in code.
    const auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { platform::Application::RunHandler([&] { (this->*handler)(); }); });
    };
    bind(btnStartStop, &QPushButton::clicked, &TMainForm::btnStartStopClick);
    bind(cmbSource, &QComboBox::activated, &TMainForm::cmbSourceChange);
    bind(cmbHorizResolution, &QComboBox::activated, &TMainForm::cmbHorizResolutionChange);
    bind(cmbTriggerType, &QComboBox::activated, &TMainForm::cmbTriggerTypeChange);
    // Every move of the user's (drag, click beside the thumb, arrow and page keys, wheel), and its end.
    bind(tkbTriggerLevel, &QSlider::actionTriggered, &TMainForm::tkbTriggerLevelChange);
    bind(tkbTriggerLevel, &QSlider::sliderReleased, &TMainForm::tkbTriggerLevelChange);
    bind(bntSaveBMP, &QPushButton::clicked, &TMainForm::bntSaveBMPClick);
    bind(cmbVertResolution, &QComboBox::activated, &TMainForm::cmbVertResolutionChange);
}

void TMainForm::FormDestroy() {
    closing = true;
    // A recording ends first: its writer takes what is left in the painter's tap.
    dataOut.reset();
    // A measurement under way ends (its excitation fading out) while the session's output is still there.
    delete responseWindow;
    responseWindow = nullptr;
    session.reset();
}

void TMainForm::CreateCaptureFormatMenu() {
    AddChartMenuGroup(captureFormats->Actions() << xyMode->action);
    connect(xyMode->action, &QAction::toggled, this, &TMainForm::ShowTriggerMarks);
    // In X-Y mode the vertical axis is channel 2's.
    connect(xyMode->action, &QAction::toggled, this, &TMainForm::FollowCalibrations);
    // X-Y mode's square lies under the band: the band's lines span the chart, and the square is fitted
    // again when the band grows or shrinks.
    connect(xyMode->action, &QAction::toggled, chartBand.get(), &TChartBand::SpanTheChart);
    connect(chartBand.get(), &TChartBand::marginsChanged, xyMode, [this] {
        if (chartBand->SpansTheChart()) xyMode->FitAgain();
    });
    // The workers are made anew for the format chosen; while running, at the next Start.
    connect(captureFormats, &TCaptureFormatMenu::formatChosen, this,
            [this] { session->SetFormat(captureFormats->Chosen()); });
    connect(captureFormats, &TCaptureFormatMenu::channelShown, this, [this](int channel, bool shown) {
        traceView->ShowChannel(channel, shown);
        verticalControls->SetChannelShown(channel, shown);
        instrument->ShowMeasurements();
    });
    connect(captureFormats, &TCaptureFormatMenu::triggerChannelChosen, this, [this] {
        session->SetTrigger(TriggerShown(*this));
        triggerMarks->SetChannel(TriggerShown(*this).channel);
    });
    // A recording keeps the format it began with.
    connect(dataOut.get(), &TDataOut::recordingChanged, this,
            [this](bool recording) { captureFormats->Menu()->setEnabled(!recording); });
    chartBand->SetText(QStringLiteral("lost"), QString());
    connect(trace.get(), &TTrace::changed, this, &TMainForm::ShowLostFrames);
}

// The session is fed by the trace, and tells the window what the user must see.
void TMainForm::CreateSession() {
    TSession::TEvents events;
    // On the GUI thread, while the capture thread waits: once the window is closed no box holds the end up.
    events.showCaptureFailure = [this](const std::string& message) {
        if (!closing) ShowCaptureFailure(message);
    };
    events.captureEnded = [this] { CaptureEnded(); };
    events.workerFailed = [this](const std::string& message) { WorkerFailed(message); };
    events.workersRenewed = [this](const TCaptureFormat& format) { ShowWorkersFormat(format); };
    events.timeBaseChanged = [this](int step) { ShowTimeBase(step); };
    session = std::make_unique<TSession>(*trace, std::move(events));
}

// What follows from the format the workers record at: the sample width and the channels recorded.
void TMainForm::ShowWorkersFormat(const TCaptureFormat& format) {
    if (timeBase) timeBase->OfferFrom(settings::ShortestTimeBaseStep(format.rateHz));
    instrument->SetSampleBits(format.bits);
    captureFormats->SetChannelsRecorded(format.channels);
    if (verticalControls) verticalControls->SetChannelsRecorded(format.channels);
    xyMode->SetChannelsRecorded(format.channels);
    calibration->SetChannelsRecorded(format.channels);
    ShowPanelStatus();
}

void TMainForm::CreateOutputMenu() {
    outputDevices = std::make_unique<TDeviceMenu>(session->Output().Device(), this);
    AddChartMenuGroup({outputDevices->Menu()->menuAction(), output_off::NewAction(this)});
    outputOffRegistration = output_off::Register([this] {
        if (session) session->Output().Stop();
    });
    chartBand->SetText(QStringLiteral("output lost"), QString());
    connect(&outputStatusTicks, &QTimer::timeout, this, &TMainForm::ShowOutputStatus);
    outputStatusTicks.start(kOutputStatusMs);
}

void TMainForm::CreateGeneratorWindow() {
    generatorWindow = new TGeneratorWindow(*session, this);
    AddChartMenuGroup({generatorWindow->ToggleAction()});
}

// The output's underruns since its start, while it plays and after, until it starts again; with a trigger on
// the generator, the round trip it is locked with.
void TMainForm::ShowOutputStatus() {
    if (!session) return;
    const uint64_t underruns = session->Output().Underruns();
    chartBand->SetText(QStringLiteral("output lost"),
                       underruns > 0 ? QStringLiteral("Output LOST %1").arg(underruns) : QString());
    session->FollowGenerator();
    const auto roundTrip = session->RoundTripLatency();
    const bool shown = roundTrip && session->Trigger().channel == settings::kGeneratorTrigger;
    chartBand->SetText(
        QStringLiteral("round trip"),
        shown ? QStringLiteral("Round trip %1 ms").arg(roundTrip->count() / 1000.0, 0, 'f', 1) : QString());
}

void TMainForm::ShowLostFrames() {
    const uint64_t lost = session ? session->LostFrames() : 0;
    chartBand->SetText(QStringLiteral("lost"), lost > 0 ? QStringLiteral("LOST %1").arg(lost) : QString());
}

// A capture thread that a failure ended (its boxes closed) leaves the window stopped, and a recording of it
// stopped.
void TMainForm::CreateInstrumentPanel() {
    instrumentPanel = new TInstrumentPanel(this);
    static_cast<QHBoxLayout*>(layout())->addWidget(instrumentPanel);
    FillInstrumentPanel();
    // First in the chart's menu, where a newcomer looks.
    QAction* first = chartMenu->actions().value(0);
    chartMenu->insertAction(first, instrumentPanel->toggleAction);
    chartMenu->insertSeparator(first);
    addAction(instrumentPanel->toggleAction);
    connect(instrumentPanel->toggleAction, &QAction::toggled, this, [this] { ShowPanelStatus(); });
    for (auto changed : {&TTrace::changed, &TTrace::holdChanged, &TTrace::waitingChanged})
        connect(trace.get(), changed, this, &TMainForm::ShowPanelStatus);
    // A division's span follows the zoom; rolling follows the trigger's type.
    connect(traceView.get(), &TTraceView::timeWindowChanged, this, &TMainForm::ShowPanelStatus);
    connect(cmbTriggerType, &QComboBox::currentIndexChanged, this, &TMainForm::ShowPanelStatus);
    // Its controls after the window's own in the tab order, in its reading order.
    QWidget* previous = tkbTriggerLevel;
    for (QWidget* control : instrumentPanel->findChildren<QWidget*>()) {
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        setTabOrder(previous, control);
        previous = control;
    }
}

void TMainForm::ShowPanelStatus() {
    if (instrumentPanel && instrumentPanel->Open() && session) instrumentPanel->ShowStatus(PanelStatus());
}

void TMainForm::CreateKeyboardAccess() {
    quitAction = NewMenuAction(this, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    AddChartMenuGroup({quitAction});
    menuKeyAction = new QAction(QStringLiteral("Open the chart's menu"), this);
    menuKeyAction->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(menuKeyAction, &QAction::triggered, this, &TMainForm::OpenChartMenuAtThePlot);
    addAction(menuKeyAction);
    // The spectrum window's own menu by the keyboard, and in the shortcut box; its F1 and Ctrl+Q are the
    // main window's.
    instrument->ListInShortcuts(QStringLiteral("The spectrum window's menu"), spectrumWindow->ChartView());
    spectrumWindow->addActions({instrument->shortcutsAction, quitAction});
    focusMark = new TFocusMark(this);
    new TWindowShortcutsFirst(this);
    // X-Y mode draws no time cursors.
    connect(xyMode->action, &QAction::toggled, this, [this] { instrument->Cursors().Follow(); });
}

void TMainForm::OpenChartMenuAtThePlot() {
    const QPointF middle = Chart->chart()->plotArea().center();
    chartMenu->popup(Chart->mapToGlobal(Chart->mapFromScene(Chart->chart()->mapToScene(middle))));
}

// Every control by the label beside it.
void TMainForm::NameForScreenReaders() {
    // The drop-down lists are named as they are made (NewDropDownList).
    tkbTriggerLevel->setAccessibleName(QString::fromUtf8("Nível do Trigger"));
    lblTriggerLevel->setAccessibleName(QString::fromUtf8("Nível do Trigger value"));
}

// The chart by what it shows, worked out when a reader asks; and a hint for whoever points at it.
void TMainForm::DescribeChart() {
    const QString hint =
        QStringLiteral("Right button, Menu key or Shift+F10: the instrument's menu. F1: the shortcuts.");
    // A tooltip shows over the chart, never in its picture: the chart draws its items' tips.
    Chart->chart()->setToolTip(hint);
    DescribeToScreenReaders(Chart, QStringLiteral("Chart"), [instrument = QPointer<TInstrument>(instrument)] {
        return instrument ? instrument->Description() : QString();
    });
}

void TMainForm::CaptureEnded() {
    ShowStopped();
    if (dataOut) dataOut->StopRecordingAsTheCaptureEnded();
}

// The painter or the generator ended on an exception, and the session has stopped: the failure is shown and
// the window is stopped. The next Start makes the workers anew.
void TMainForm::WorkerFailed(const std::string& message) {
    if (closing) return;
    ShowStopped();
    platform::Application::ShowException(platform::Exception(message));
}

void TMainForm::ShowStopped() {
    btnStartStop->setText(QStringLiteral("Start"));
    cmbSource->setEnabled(true);
    ShowPanelStatus();
}

void TMainForm::btnStartStopClick() {
    if (session->Running()) {
        ShowStopped();
        session->Stop();
    } else {
        btnStartStop->setText(QStringLiteral("Stop"));
        // Disabled while running, as the source runs until Stop.
        cmbSource->setEnabled(false);
        session->Start(cmbSource->currentIndex() == 0 ? TSession::TSource::AudioInput
                                                      : TSession::TSource::Generator);
    }
    ShowPanelStatus();
}

void TMainForm::cmbSourceChange() {
    // Entries 1..3 are the generator's sine, square and triangle; "Audio Input" leaves the waveform as it is.
    const int entry = cmbSource->currentIndex();
    if (entry >= 1 && entry <= 3) session->SetWaveform(static_cast<TGeneratorThread::Waveform>(entry - 1));
}

void TMainForm::cmbHorizResolutionChange() {
    const int entry = cmbHorizResolution->currentIndex();
    if (settings::kTimeSpan.Has(entry)) session->SetTimeSpan(entry);
}

void TMainForm::cmbVertResolutionChange() {
    const int entry = cmbVertResolution->currentIndex();
    if (!settings::kVerticalRange.Has(entry)) return;
    const settings::TVerticalRange& range = settings::kVerticalRange.choices[entry].value;
    // Both limits in one call (SetAxisRange): Qt's axis, unlike a pair of setters, never meets a maximum
    // below its minimum. A channel on a scale of its own keeps it.
    verticalControls->SetPanelRange(range.minimum, range.maximum);
}

void TMainForm::cmbTriggerTypeChange() {
    const int entry = cmbTriggerType->currentIndex();
    if (!settings::kTriggerType.Has(entry)) return;
    session->SetTrigger(TriggerShown(*this));
    triggerMarks->SetTrigger(static_cast<TTriggerType>(entry), tkbTriggerLevel->value());
}

void TMainForm::tkbTriggerLevelChange() {
    const int position = tkbTriggerLevel->sliderPosition();
    lblTriggerLevel->setText(QString::number(position));
    // A screen reader hears the level as the slider's value, which leads while the user moves it.
    tkbTriggerLevel->setAccessibleDescription(QString::number(position));
    lblTriggerLevel->adjustSize();
    session->SetTrigger(TriggerShown(*this));
    triggerMarks->SetTrigger(static_cast<TTriggerType>(cmbTriggerType->currentIndex()), position);
}

void TMainForm::bntSaveBMPClick() {
    CreateSaveDialog();
    const QString name = savDialog->AskFileName();
    if (!name.isEmpty()) SaveChartToBitmapFile(Chart, name);
}

namespace {

// The value of a setting's entry at `index`, as a combo box made from the setting shows it; none beyond its
// entries.
template <typename Choice>
auto ValueAt(const settings::TSetting<Choice>& setting, int index) {
    using Value = decltype(Choice::value);
    return setting.Has(index) ? std::optional<Value>(setting.choices[index].value) : std::nullopt;
}

// Chooses the entry of a panel's combo box, made from `setting`, whose value is `value`, then runs the
// combo box's handler, as the user's choice does.
template <typename Choice, typename Value>
void ChooseIn(TMainForm& window, QComboBox* combo, void (TMainForm::*handler)(),
              const settings::TSetting<Choice>& setting, const std::optional<Value>& value,
              TRefusals& refusals) {
    if (!value) return;
    const int index = settings::IndexOfValue(setting, *value);
    if (index < 0 || index >= combo->count()) {
        refusals.append({setting.key, QStringLiteral("the panel has no such entry")});
        return;
    }
    if (index == combo->currentIndex()) return;
    if (!combo->isEnabled()) {
        refusals.append({setting.key, QStringLiteral("it is chosen while the window is stopped")});
        return;
    }
    combo->setCurrentIndex(index);
    (window.*handler)();
}

}  // namespace

TPanelSetup TMainForm::PanelSettings() const {
    return {ValueAt(settings::kSource, cmbSource->currentIndex()),
            ValueAt(settings::kTimeSpan, cmbHorizResolution->currentIndex()),
            ValueAt(settings::kVerticalRange, cmbVertResolution->currentIndex()),
            ValueAt(settings::kTriggerType, cmbTriggerType->currentIndex()), tkbTriggerLevel->value()};
}

TRefusals TMainForm::ApplyPanel(const TPanelSetup& setup) {
    TRefusals refusals;
    ChooseIn(*this, cmbSource, &TMainForm::cmbSourceChange, settings::kSource, setup.source, refusals);
    ChooseIn(*this, cmbHorizResolution, &TMainForm::cmbHorizResolutionChange, settings::kTimeSpan,
             setup.timeSpanMs, refusals);
    ChooseIn(*this, cmbVertResolution, &TMainForm::cmbVertResolutionChange, settings::kVerticalRange,
             setup.verticalRange, refusals);
    ChooseIn(*this, cmbTriggerType, &TMainForm::cmbTriggerTypeChange, settings::kTriggerType,
             setup.triggerType, refusals);
    if (setup.triggerLevel) {
        tkbTriggerLevel->setValue(*setup.triggerLevel);
        tkbTriggerLevelChange();
    }
    return refusals;
}
