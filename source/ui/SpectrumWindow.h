// The spectrum window: the magnitude spectrum of the stream's latest 4,096 samples, from 0 to half the sample
// rate (10 kHz at 20,000 Hz) in dBFS, on a chart like the main one, with a readout of the strongest component
// and its harmonic distortion. With two channels recorded, its context menu chooses whose spectrum it is.
//
// It starts closed; its toggle action (Ctrl+F) opens and closes it. Only while it is open does it ask the
// stream tap for samples, so a closed window costs the painter the test of one flag per sample. It follows
// the trace: each TTrace::changed() that comes with a newly published block of samples schedules an update,
// at most MAX_UPDATES_PER_SECOND of them; a trace that does not change (held) leaves the spectrum as it is.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "Spectrum.h"
#include "StreamTap.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

class TTrace;

class TSpectrumWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int MAX_UPDATES_PER_SECOND = 30;
    static constexpr double LEVEL_MIN_DBFS = -100.0;
    static constexpr double LEVEL_MAX_DBFS = 0.0;

    // A window of its own under `mainWindow`: closed when the main window closes, destroyed with it. It reads
    // samples from `tap`, which the painter fills, and follows `trace`.
    TSpectrumWindow(TTrace& trace, std::shared_ptr<TStreamTap> tap, QWidget* mainWindow);
    ~TSpectrumWindow() override;

    // Checkable, "Spectrum", Ctrl+F: checked while the window is open. Triggering it opens or closes it.
    QAction* ToggleAction() const { return toggleAction; }

    QLabel* Readout() const { return readout; }
    QChartView* ChartView() const { return chartView; }
    QLineSeries* Series() const { return series; }
    QValueAxis* FrequencyAxis() const { return frequencyAxis; }
    QValueAxis* LevelAxis() const { return levelAxis; }
    // The analysis behind what is shown; nullptr while nothing is (closed, or no block yet).
    const TSpectrumResult* Shown() const { return shown; }

    // Analyses `samples` and shows their spectrum and readout now, whatever the rate.
    void ShowSpectrumOf(std::span<const float, TStreamTap::LENGTH> samples);

    // The context menu's "Channel 1" and "Channel 2": whose samples the spectrum shows (from the painter's
    // next sweep on). Channel 2 is enabled while two channels are recorded.
    QAction* ChannelAction(int channel) const { return channelActions[channel == 1 ? 1 : 0]; }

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
    void CreateContextMenu();
    void ChooseChannel(int channel);
    // The analysis at the trace's rate, and the frequency axis up to half of it.
    void FollowRate(double sampleRateHz);
    void TraceChanged();
    void Update();
    void ShowNothing();
    void ShowReadout(const TSpectrumResult& result);

    std::shared_ptr<TStreamTap> tap;
    TTrace& trace;
    std::unique_ptr<TSpectrum> spectrum;
    std::array<float, TStreamTap::LENGTH> block{};  // the block to analyse next
    QAction* channelActions[2];
    uint64_t blocksSeen = 0;
    const TSpectrumResult* shown = nullptr;
    QElapsedTimer sinceUpdate;
    QTimer deferredUpdate;

    QAction* toggleAction;
    QLabel* readout;
    QChartView* chartView;
    QLineSeries* series;
    QValueAxis* frequencyAxis;
    QValueAxis* levelAxis;
};
