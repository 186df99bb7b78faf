// The spectrum window: the magnitude spectrum of the stream's latest 4,096 samples (or as many as chosen),
// from 0 to half the sample rate (10 kHz at 20,000 Hz) in dBFS, on a chart like the main one, with a readout
// of the strongest component and its harmonic distortion. Its context menu chooses whose spectrum it is (with
// two channels recorded), the FFT size, the window, the averaging, a peak hold, a logarithmic frequency axis,
// the level range, and what the readout adds: THD+N, SINAD and SNR, the harmonics' levels. Each choice holds
// for the run; all start at the settings the window has always had.
//
// It starts closed; its toggle action (Ctrl+F) opens and closes it. Only while it is open does it ask the
// stream tap for samples, so a closed window costs the painter the test of one flag per sample. It follows
// the trace: each TTrace::changed() that comes with a newly published block of samples schedules an update,
// at most MAX_UPDATES_PER_SECOND of them; a trace that does not change (held) leaves the spectrum as it is.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MenuActions.h"
#include "Settings.h"
#include "Spectrum.h"
#include "StreamTap.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QMenu;
class QValueAxis;
QT_END_NAMESPACE

class TTrace;

// The spectrum window's settings as values, by the types of Settings.h: open or closed, the channel (0 or 1),
// the FFT size, the window function's code, the averaging, the peak hold, the logarithmic axis, the level
// range (dB a division, the reference in dBFS), the readout's extras. One left empty is left as it is.
struct TSpectrumSetup {
    std::optional<bool> open;
    std::optional<int> channel;
    std::optional<int> fftSize;
    std::optional<int> windowFunction;
    std::optional<settings::TAveragingChoice> averaging;
    std::optional<bool> peakHold;
    std::optional<bool> logFrequency;
    std::optional<int> dbPerDivision;
    std::optional<int> referenceDbfs;
    std::optional<bool> quality;
    std::optional<bool> harmonics;

    bool operator==(const TSpectrumSetup&) const = default;
};

class TSpectrumWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int MAX_UPDATES_PER_SECOND = 30;
    // The level axis at start: 10 divisions of 10 dB below 0 dBFS.
    static constexpr double LEVEL_MIN_DBFS = -100.0;
    static constexpr double LEVEL_MAX_DBFS = 0.0;
    static constexpr int LEVEL_DIVISIONS = 10;
    // The logarithmic frequency axis starts here.
    static constexpr double LOG_AXIS_LOWEST_HZ = 20.0;
    // Up to this many bins every bin is drawn (an FFT of 8,192 points); beyond, each pixel column gets the
    // loudest of its bins, so that no peak is lost and the chart draws a few thousand points, not 32,769.
    static constexpr int MOST_BINS_DRAWN_EACH = 4097;
    // Each new spectrum weighs this much in the exponential average.
    static constexpr int EXPONENTIAL_WEIGHT = settings::kExponentialWeight;
    // How many harmonics the readout lists on request.
    static constexpr int HARMONICS_LISTED = 9;

    // A window of its own under `mainWindow`: closed when the main window closes, destroyed with it. It reads
    // samples from `tap`, which the painter fills, and follows `trace`.
    TSpectrumWindow(TTrace& trace, std::shared_ptr<TStreamTap> tap, QWidget* mainWindow);
    ~TSpectrumWindow() override;

    // Checkable, "Spectrum", Ctrl+F: checked while the window is open. Triggering it opens or closes it.
    QAction* ToggleAction() const { return toggleAction; }

    QLabel* Readout() const { return readout; }
    QChartView* ChartView() const { return chartView; }
    QLineSeries* Series() const { return series; }
    // The peak hold's line: visible while the hold is on.
    QLineSeries* HeldSeries() const { return heldSeries; }
    // The frequency axis in use is one of these two; the other is hidden.
    QValueAxis* FrequencyAxis() const { return frequencyAxis; }
    QLogValueAxis* LogFrequencyAxis() const { return logFrequencyAxis; }
    QValueAxis* LevelAxis() const { return levelAxis; }
    // The analysis behind what is shown; nullptr while nothing is (closed, or no block yet).
    const TSpectrumResult* Shown() const { return shown; }
    // The FFT size chosen: the length of the blocks analysed.
    int FftSize() const { return fftSize; }

    // Analyses `samples` (FftSize() of them) and shows their spectrum and readout now, whatever the rate.
    void ShowSpectrumOf(std::span<const float> samples);

    // The context menu's "Channel 1" and "Channel 2": whose samples the spectrum shows (from the painter's
    // next sweep on). Channel 2 is enabled while two channels are recorded.
    QAction* ChannelAction(int channel) const { return channelActions[channel == 1 ? 1 : 0]; }
    // Chooses `channel` (0 or 1) as its entry would; channel 2 before two channels are recorded is chosen at
    // the first sweep that brings them, unless the user chooses a channel before.
    void ChooseChannelOnceRecorded(int channel);

    // The context menu's other choices, each submenu's entries in their order, and its switches.
    struct TMenus {
        QMenu* fftSize;
        QMenu* window;
        QMenu* averaging;
        QMenu* dbPerDivision;
        QMenu* referenceLevel;
        QAction* peakHold;
        QAction* logFrequency;
        QAction* quality;
        QAction* harmonics;
    };
    const TMenus& Menus() const { return menus; }

    // All of its settings as they are now.
    TSpectrumSetup Settings() const;
    // Chooses each setting `setup` holds as its entry would be chosen, the window opened or closed last with
    // its choices made; channel 2 before two channels are recorded waits for them
    // (ChooseChannelOnceRecorded). A value no entry has, or an entry that cannot be chosen now, is refused
    // and the others still apply.
    TRefusals Apply(const TSpectrumSetup& setup);

    // Whether an update waits for its turn: the trace changed less than 1/30 s after the last update.
    bool UpdatePending() const { return deferredUpdate.isActive(); }

  signals:
    // After each update of the chart and the readout.
    void updated();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateChart();
    void CreateFrequencyAxes(QChart* chart);
    void CreateContextMenu();
    void CreateAnalysisMenus();
    void CreateDisplayMenus();
    // A submenu of the chart's context menu whose entries are exclusive choices; `choose` runs with the index
    // of the entry triggered.
    QMenu* AddChoices(const QString& title, const QStringList& entries, int checked,
                      std::function<void(int)> choose);
    QAction* AddToggle(const QString& text, std::function<void(bool)> toggle);
    // Chooses the entry of `menu`, made from `setting`, whose value is `value`.
    template <typename Choice, typename Value>
    static void ChooseValue(QMenu* menu, const settings::TSetting<Choice>& setting,
                            const std::optional<Value>& value, TRefusals& refusals);
    void ChooseChannel(int channel);
    void ChooseFftSize(int length);
    void ChooseWindow(TWindowFunction window);
    void ChooseAveraging(TAveraging chosen);
    void ChoosePeakHold(bool on);
    void ChooseLogFrequency(bool on);
    void ChooseLevelRange(double dbPerDivision, double referenceDbfs);
    // The analysis at the chosen size and window and the trace's rate, averaging and hold as chosen.
    void RebuildSpectrum(double sampleRateHz);
    // The analysis at the trace's rate, and the frequency axis up to half of it.
    void FollowRate(double sampleRateHz);
    void SetFrequencyRange(double sampleRateHz);
    void TraceChanged();
    void Update();
    // Analyses the block kept, if it is whole, after a change of the analysis; else shows nothing until one
    // is.
    void ReanalyseOrShowNothing();
    void ShowNothing();
    void Draw(const TSpectrumResult& result);
    QList<QPointF> Points(const std::vector<double>& levelsDbfs) const;
    void ShowReadout(const TSpectrumResult& result);
    QString ReadoutText(const TSpectrumResult& result) const;
    // The narrowest and shortest the window may be with the readout's lines as now chosen, each at its
    // longest, still whole.
    void KeepReadoutWhole();

    std::shared_ptr<TStreamTap> tap;
    TTrace& trace;
    int fftSize = TStreamTap::DEFAULT_LENGTH;
    TWindowFunction windowFunction = TWindowFunction::Hann;
    TAveraging averaging;
    bool logFrequency = false;
    double levelBottomDbfs = LEVEL_MIN_DBFS;
    double levelTopDbfs = LEVEL_MAX_DBFS;
    bool qualityShown = false;
    bool harmonicsShown = false;
    std::unique_ptr<TSpectrum> spectrum;
    std::vector<float> block;  // the block to analyse next
    bool blockKept = false;
    QAction* channelActions[2];
    std::optional<int> channelOnceRecorded;
    TMenus menus{};
    QAction* peakHoldAction = nullptr;
    QAction* resetPeakHoldAction = nullptr;
    uint64_t blocksSeen = 0;
    const TSpectrumResult* shown = nullptr;
    QElapsedTimer sinceUpdate;
    QTimer deferredUpdate;

    QAction* toggleAction;
    QLabel* readout;
    QChartView* chartView;
    QLineSeries* series;
    QLineSeries* heldSeries;
    QValueAxis* frequencyAxis;
    QLogValueAxis* logFrequencyAxis;
    QValueAxis* levelAxis;
};
