#include "MainFormImpl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QValueAxis>
#include <chrono>
#include <thread>

#include "CalibrationDialog.h"
#include "CaptureFailure.h"
#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "DataOut.h"
#include "FrameRing.h"
#include "GeneratorThread.h"
#include "InputDeviceMenu.h"
#include "Instrument.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "SampleTap.h"
#include "SaveDialog.h"
#include "Settings.h"
#include "SetupMenu.h"
#include "SpectrumWindow.h"
#include "StreamTap.h"
#include "Trace.h"
#include "TraceView.h"
#include "TraceZoom.h"
#include "TriggerControls.h"
#include "TriggerMarks.h"
#include "WaveInThread.h"
#include "WindowPlacement.h"
#include "XYMode.h"
#include "platform/Application.h"
#include "platform/Assertions.h"
#include "platform/CloseRequests.h"
#include "platform/GuiThread.h"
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

QLabel* NewLabel(QWidget* parent, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->move(left, top);
    label->adjustSize();  // labels size themselves to their text
    return label;
}

// A combo box of a setting's entries, in their order and with their texts (Settings.h).
template <typename Choice>
QComboBox* NewDropDownList(QWidget* parent, QRect geometry, const settings::TSetting<Choice>& setting) {
    auto* combo = new QComboBox(parent);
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
    shown.channel = window.captureFormats->TriggerAction(1)->isChecked() ? 1 : 0;
    window.triggerControls->ApplyTo(shown);
    return shown;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    CreateComponents();
    BindHandlers();
    FormCreate();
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
    CreateChartMenu();
    // The chart shows no focus and takes no key: the keyboard belongs to the panel's controls.
    Chart->setFocusPolicy(Qt::NoFocus);
    CreateSpectrumWindow();
    instrument = new TInstrument(*trace, *traceView, *chartBand, chartMenu, this);
    AddChartMenuGroup(instrument->Actions());
    CreateCalibrationMenu();
    CreateTriggerControls();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlControls);
    layout->addWidget(Chart, 1);

    Label1 = NewLabel(pnlControls, "Source:", 13, 56);
    Label2 = NewLabel(pnlControls, "Horiz. View: ", 224, 56);
    Label3 = NewLabel(pnlControls, "Trigger:", 501, 16);
    Label4 = NewLabel(pnlControls, "Nível do Trigger:", 453, 56);
    lblTriggerLevel = NewLabel(pnlControls, "0", 704, 59);
    Label5 = NewLabel(pnlControls, "Vert. View: ", 226, 16);

    btnStartStop = new QPushButton(QStringLiteral("Start"), pnlControls);
    btnStartStop->setGeometry(24, 16, 75, 25);
    cmbSource = NewDropDownList(pnlControls, {56, 56, 145, 21}, settings::kSource);
    cmbHorizResolution = NewDropDownList(pnlControls, {288, 56, 145, 21}, settings::kTimeSpan);
    cmbTriggerType = NewDropDownList(pnlControls, {544, 16, 145, 21}, settings::kTriggerType);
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
    cmbVertResolution = NewDropDownList(pnlControls, {288, 16, 145, 21}, settings::kVerticalRange);

    setTabOrder(Chart, btnStartStop);
    setTabOrder(btnStartStop, cmbHorizResolution);
    setTabOrder(cmbHorizResolution, cmbSource);
    setTabOrder(cmbSource, cmbTriggerType);
    setTabOrder(cmbTriggerType, tkbTriggerLevel);
    setTabOrder(tkbTriggerLevel, bntSaveBMP);
    setTabOrder(bntSaveBMP, cmbVertResolution);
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
    // Shared: the window, a child of this one, goes only after this window's own members.
    streamTap = std::make_shared<TStreamTap>();
    spectrumWindow = new TSpectrumWindow(*trace, streamTap, this);
    AddChartMenuGroup({spectrumWindow->ToggleAction()});
}

void TMainForm::CreateTriggerControls() {
    triggerControls = new TTriggerControls(*trace, *chartBand, this);
    triggerMarks = new TTriggerMarks(*trace, *traceView);
    triggerMarks->setParent(this);
    traceZoom = new TTraceZoom(*trace, *traceView, *Chart, this);
    AddChartMenuGroup(triggerControls->Actions() << traceZoom->resetAction);
    // The painter is made anew after a failure: the rules go to whichever runs now.
    connect(triggerControls, &TTriggerControls::rulesChanged, this, [this] {
        if (painterThread) painterThread->SetTrigger(TriggerShown(*this));
        triggerMarks->SetPositionPercent(triggerControls->PositionPercent());
    });
    connect(triggerMarks, &TTriggerMarks::positionDragged, triggerControls, &TTriggerControls::SetPositionPercent);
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
    LeftAxis()->setTitleText(LevelAxisTitle(channels, recorded, xy));
    if (xyMode) xyMode->SetChannel1Title(XYChannel1Title(channels));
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
    sampleTap = std::make_unique<TSampleTap>();
    frameTap = std::make_unique<TFrameTap>();
    captureFormats = new TCaptureFormatMenu(platform::audio::WaveInDriver::Current(), this);
    xyMode = new TXYMode(*traceView, Chart->chart(), this);
    StartWorkers();
    dataOut = std::make_unique<TDataOut>(this, Chart, *trace, *chartBand, *sampleTap);
    dataOut->RecordFramesFrom(*frameTap, [this] { return WorkersFormat(); },
                              [this] { return waveInThread ? waveInThread->LostFrames() : 0; });
    connect(dataOut.get(), &TDataOut::recordingChanged, this, &TMainForm::PaceGenerator);
    AddChartMenuGroup(dataOut->Actions());
    CreateCaptureFormatMenu();
    inputDevices = std::make_unique<TInputDeviceMenu>(platform::audio::WaveInDriver::Current(), this);
    AddChartMenuGroup({inputDevices->Menu()->menuAction()});
    setupMenu = new TSetupMenu(
        *this, [this] { return CollectSetup(); }, [this](const TSetup& setup) { return ApplySetup(setup); });
    AddChartMenuGroup(setupMenu->Actions());
    // Selecting from code runs no handler.
    cmbSource->setCurrentIndex(settings::kSource.defaultIndex);
    cmbHorizResolution->setCurrentIndex(settings::kTimeSpan.defaultIndex);
    cmbTriggerType->setCurrentIndex(settings::kTriggerType.defaultIndex);
    cmbVertResolution->setCurrentIndex(settings::kVerticalRange.defaultIndex);
    // The painter starts with 200 ms sweeps; the selector shows "100 ms": make the two agree.
    painterThread->SetTimeBase(cmbHorizResolution->currentIndex());
    running = false;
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
    EndWorkers();
    sampleTap.reset();
}

void TMainForm::CreateCaptureFormatMenu() {
    AddChartMenuGroup(captureFormats->Actions() << xyMode->action);
    connect(xyMode->action, &QAction::toggled, this, &TMainForm::ShowTriggerMarks);
    // In X-Y mode the vertical axis is channel 2's.
    connect(xyMode->action, &QAction::toggled, this, &TMainForm::FollowCalibrations);
    connect(captureFormats, &TCaptureFormatMenu::formatChosen, this, &TMainForm::FollowChosenFormat);
    connect(captureFormats, &TCaptureFormatMenu::channelShown, this, [this](int channel, bool shown) {
        traceView->ShowChannel(channel, shown);
        instrument->ShowMeasurements();
    });
    connect(captureFormats, &TCaptureFormatMenu::triggerChannelChosen, this,
            [this] { painterThread->SetTrigger(TriggerShown(*this)); });
    // A recording keeps the format it began with.
    connect(dataOut.get(), &TDataOut::recordingChanged, this,
            [this](bool recording) { captureFormats->Menu()->setEnabled(!recording); });
    chartBand->SetText(QStringLiteral("lost"), QString());
    connect(trace.get(), &TTrace::changed, this, &TMainForm::ShowLostFrames);
}

void TMainForm::StartWorkers() {
    workersFormat = captureFormats->Chosen();
    const TCaptureFormat& format = workersFormat;
    const auto failed = [this](const std::string& message) { WorkerFailed(message); };
    // The ring is complete before the first thread that uses it starts.
    if (format.IsDefault()) {
        ring = std::make_unique<SampleRing>();
        waveInThread = NewWaveInThread();
        painterThread =
            std::make_unique<TPainterThread>(false, *ring, *trace, streamTap.get(), sampleTap.get(), failed);
        generatorThread = std::make_unique<TGeneratorThread>(false, *ring, failed);
    } else {
        frameRing = std::make_unique<TFrameRing>();
        waveInThread = NewWaveInThread();
        painterThread = std::make_unique<TPainterThread>(false, *frameRing, format, *trace, streamTap.get(),
                                                         frameTap.get(), failed);
        generatorThread = std::make_unique<TGeneratorThread>(false, *frameRing, format, failed);
    }
    instrument->SetSampleBits(format.bits);
    captureFormats->SetChannelsRecorded(format.channels);
    xyMode->SetChannelsRecorded(format.channels);
    calibration->SetChannelsRecorded(format.channels);
}

const TCaptureFormat& TMainForm::WorkersFormat() const { return workersFormat; }

void TMainForm::CloseRing() {
    if (ring) ring->Close();
    if (frameRing) frameRing->Close();
}

void TMainForm::EndWorkers() {
    // Closing the ring first releases a source blocked on a full ring even if the painter has already ended.
    // The sources end before the painter, whose plots the GUI thread serves while it waits for each worker.
    CloseRing();
    waveInThread.reset();
    generatorThread.reset();
    painterThread.reset();
    ring.reset();
    frameRing.reset();
}

void TMainForm::FollowChosenFormat() {
    if (!running) RenewWorkers();
}

void TMainForm::ShowLostFrames() {
    const uint64_t lost = waveInThread ? waveInThread->LostFrames() : 0;
    chartBand->SetText(QStringLiteral("lost"), lost > 0 ? QStringLiteral("LOST %1").arg(lost) : QString());
}

// The painter or the generator ended on an exception: samples no longer flow from the sources to the chart.
// The ring is closed, so that no source waits on it for a slot that will never be freed; the failure is shown
// and the window is stopped. The next Start makes the workers anew.
void TMainForm::WorkerFailed(const std::string& message) {
    if (closing) return;
    CloseRing();
    workersFailed = true;
    if (running) {
        ShowStopped();
        waveInThread->RequestStop();
        generatorThread->StopGenerating();
    }
    platform::Application::ShowException(platform::Exception(message));
}

void TMainForm::PaceGenerator(bool recording) {
    generatorThread->SetPaced(recording);
    // Only the default format's generator runs ahead of the clock.
    if (!ring || !recording || !running || cmbSource->currentIndex() == 0 || workersFailed) return;
    // What the unpaced generator left in the ring (up to half a second of signal, made in milliseconds) is
    // plotted before the recording begins, so that the file holds paced samples only.
    generatorThread->StopGenerating();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ring->FilledSlots() > 0 && std::chrono::steady_clock::now() < bound) {
        platform::GuiThread::ServePending();  // the painter's hand-overs
        std::this_thread::yield();
    }
    generatorThread->StartGenerating();
}

void TMainForm::RenewWorkers() {
    EndWorkers();
    StartWorkers();
    workersFailed = false;
    captureEnded = false;
    // The new workers take the settings the controls show.
    painterThread->SetTimeBase(cmbHorizResolution->currentIndex());
    painterThread->SetTrigger(TriggerShown(*this));
    cmbSourceChange();
    generatorThread->SetPaced(dataOut->Recording());
}

// A capture thread that a failure ended (its boxes closed) leaves the window stopped, and a recording of it
// stopped; the next Start with "Audio Input" makes a new one, which opens the device afresh.
std::unique_ptr<TWaveInThread> TMainForm::NewWaveInThread() {
    auto ended = [this] {
        captureEnded = true;
        ShowStopped();
        if (dataOut) dataOut->StopRecordingAsTheCaptureEnded();
    };
    // On the GUI thread, while the capture thread waits: once the window is closed no box holds the end up.
    auto showFailure = [this](const std::string& message) {
        if (!closing) ShowCaptureFailure(message);
    };
    if (ring) return std::make_unique<TWaveInThread>(false, *ring, showFailure, ended);
    return std::make_unique<TWaveInThread>(false, *frameRing, workersFormat, showFailure, ended);
}

void TMainForm::ShowStopped() {
    running = false;
    btnStartStop->setText(QStringLiteral("Start"));
    cmbSource->setEnabled(true);
}

void TMainForm::btnStartStopClick() {
    const bool audioInput = cmbSource->currentIndex() == 0;
    if (running) {
        ShowStopped();
        if (audioInput)
            waveInThread->RequestStop();
        else
            generatorThread->StopGenerating();
    } else {
        running = true;
        btnStartStop->setText(QStringLiteral("Stop"));
        // Disabled while running, so that Stop always reaches the source that Start started.
        cmbSource->setEnabled(false);
        if (workersFailed || WorkersFormat() != captureFormats->Chosen()) RenewWorkers();
        if (audioInput) {
            if (captureEnded) {
                waveInThread.reset();  // its end is at hand: it only had to leave the call that told us
                waveInThread = NewWaveInThread();
                captureEnded = false;
            }
            waveInThread->RequestStart();
        } else {
            generatorThread->StartGenerating();
        }
    }
}

void TMainForm::cmbSourceChange() {
    // Entries 1..3 are the generator's sine, square and triangle; "Audio Input" leaves the waveform as it is.
    const int entry = cmbSource->currentIndex();
    if (entry >= 1 && entry <= 3)
        generatorThread->waveform = static_cast<TGeneratorThread::Waveform>(entry - 1);
}

void TMainForm::cmbHorizResolutionChange() {
    const int entry = cmbHorizResolution->currentIndex();
    if (settings::kTimeSpan.Has(entry)) painterThread->SetTimeBase(entry);
}

void TMainForm::cmbVertResolutionChange() {
    const int entry = cmbVertResolution->currentIndex();
    if (!settings::kVerticalRange.Has(entry)) return;
    const settings::TVerticalRange& range = settings::kVerticalRange.choices[entry].value;
    // Both limits in one call: Qt's axis, unlike a pair of setters, never meets a maximum below its minimum.
    SetAxisRange(LeftAxis(), range.minimum, range.maximum);
}

void TMainForm::cmbTriggerTypeChange() {
    const int entry = cmbTriggerType->currentIndex();
    if (!settings::kTriggerType.Has(entry)) return;
    painterThread->SetTrigger(TriggerShown(*this));
    triggerMarks->SetTrigger(static_cast<TTriggerType>(entry), tkbTriggerLevel->value());
}

void TMainForm::tkbTriggerLevelChange() {
    const int position = tkbTriggerLevel->sliderPosition();
    lblTriggerLevel->setText(QString::number(position));
    lblTriggerLevel->adjustSize();
    painterThread->SetTrigger(TriggerShown(*this));
    triggerMarks->SetTrigger(static_cast<TTriggerType>(cmbTriggerType->currentIndex()), position);
}

void TMainForm::bntSaveBMPClick() {
    CreateSaveDialog();
    const QString name = savDialog->AskFileName();
    if (!name.isEmpty()) SaveChartToBitmapFile(Chart, name);
}
