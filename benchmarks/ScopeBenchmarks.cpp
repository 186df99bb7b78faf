// Speed figures for the ring, the painter, the generator and saving. Not part of the test run.
// - ring: put+take pairs per second through the ring (plots stubbed out), next to a bare semaphore
//   ping-pong between two threads, on the platform layer's semaphore and on std::counting_semaphore
// - plot: the trace's Plot of 200 and 4,000 points plus one render of the chart, next to a QPainter polyline
// - measurements: the GUI thread's cost per plot of the generator's sine, with the measurements off and on,
//   side by side; and the measurements alone
// - generator: samples per second from the generator through the ring into the painter, plots on a
//   real chart, and the GUI thread's share of a CPU meanwhile
// - hand-over: a worker's RunAndWait served by the GUI thread's event loop, a round trip per call
// - save: saving a 4,000-point chart as BMP at the start size and at 1920 x 1080
// - recording: the generator through the painter with the WAV recorder off and on, side by side; and the
//   painter's tap alone, closed and open with a reader taking what it holds
// - trigger: the painter's cost per sample with the trigger's pre-trigger and hysteresis off and on, side by
//   side, on the 8-bit road and on the block road at 192 kHz stereo
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <semaphore>
#include <thread>

#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "DataOut.h"
#include "FrameRing.h"
#include "GeneratorThread.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "Measurements.h"
#include "Measuring.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "SampleTap.h"
#include "Session.h"
#include "Settings.h"
#include "Trace.h"
#include "TraceRenderer.h"
#include "TraceView.h"
#include "WavRecorder.h"
#include "platform/GuiThread.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/DiscardingSink.h"

namespace {

using benchmark_support::ProcessCpuSeconds;
using benchmark_support::RunEventLoopFor;
using benchmark_support::ThreadCpuSeconds;

void BM_SemaphorePingPong(benchmark::State& state) {
    platform::Semaphore ping(0, 1), pong(0, 1);
    std::atomic<bool> done{false};
    std::thread partner([&] {
        for (;;) {
            platform::WaitForOne(ping);
            if (done) return;
            pong.Release(1);
        }
    });
    for (auto _ : state) {
        ping.Release(1);
        platform::WaitForOne(pong);
    }
    done = true;
    ping.Release(1);
    partner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();

// The same exchange on the standard library's semaphore: what the platform layer's waits cost beyond it.
void BM_StdSemaphorePingPong(benchmark::State& state) {
    std::counting_semaphore<1> ping(0), pong(0);
    std::atomic<bool> done{false};
    std::thread partner([&] {
        for (;;) {
            ping.acquire();
            if (done) return;
            pong.release();
        }
    });
    for (auto _ : state) {
        ping.release();
        pong.acquire();
    }
    done = true;
    ping.release();
    partner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSemaphorePingPong)->UseRealTime();

void BM_RingPutTake(benchmark::State& state) {
    SampleRing ring;
    TDiscardingSink nowhere;
    auto painter = std::make_unique<TPainterThread>(false, ring, nowhere);
    constexpr int kSamples = 1'000'000;
    for (auto _ : state) {
        std::atomic<bool> produced{false};
        std::thread producer([&] {
            for (int i = 0; i < kSamples; ++i) ring.Put(static_cast<int8_t>(i));
            produced = true;
        });
        // The plots are stubbed out: each sweep handed to the GUI thread is taken without drawing.
        while (!produced || ring.FreeSlots() != SAMPLE_BUFFER_SIZE) platform::GuiThread::ServePending();
        producer.join();
    }
    painter.reset();
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_RingPutTake)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlotSweepAndRender(benchmark::State& state) {
    TMainForm form;
    form.show();
    std::vector<float> sweep(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<int8_t>(i * 7);
    QPixmap target(form.Chart->size());
    for (auto _ : state) {
        form.trace->Plot(TSweep{{sweep}});
        static_cast<QWidget*>(form.Chart)->render(&target);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlotSweepAndRender)->Arg(200)->Arg(4000)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The generator's sine, as many samples as asked: a trace with crossings to find.
std::vector<int8_t> GeneratorSine(int64_t count) {
    const WaveTable sine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];
    std::vector<int8_t> sweep(static_cast<size_t>(count));
    for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = sine[i % WAVE_TABLE_SIZE];
    return sweep;
}

// 8-bit samples in the sample units the painter hands over.
std::vector<float> SampleUnits(const std::vector<int8_t>& samples) {
    return {samples.begin(), samples.end()};
}

// What the GUI thread does for each sweep the painter hands over: the plot, the readout (when on) and the
// chart's drawing, in two windows side by side, one with the measurements off and one with them on, taking
// turns within each iteration so that a busy machine weighs on both alike. Two sweeps of the sine take turns
// too, the second a step lower, so that the readout changes with every plot as it does on a real signal.
// Counters: the GUI thread's CPU time per plot with measurements off and on, and what they add.
void BM_PlotWithMeasurements(benchmark::State& state) {
    TMainForm off, on;
    off.show();
    on.show();
    on.findChild<TInstrument*>()->measurementsAction->trigger();
    QCoreApplication::processEvents();
    std::vector<float> sweeps[2] = {SampleUnits(GeneratorSine(state.range(0))),
                                    SampleUnits(GeneratorSine(state.range(0)))};
    for (float& s : sweeps[1]) s = std::trunc(s * 9 / 10);
    QPixmap target(off.Chart->size());
    const auto plotAndDraw = [&](TMainForm& form, const std::vector<float>& sweep) {
        const double start = ThreadCpuSeconds();
        form.trace->Plot(TSweep{{sweep}});
        static_cast<QWidget*>(form.Chart)->render(&target);
        return ThreadCpuSeconds() - start;
    };
    // Per iteration, both windows' times: medians of them, and of their differences, stand up to the spikes
    // of a machine shared with other work.
    std::vector<double> offTimes, onTimes, added;
    size_t turn = 0;
    for (auto _ : state) {
        const std::vector<float>& sweep = sweeps[turn % 2];
        double offTime, onTime;
        if (turn++ % 4 < 2) {
            offTime = plotAndDraw(off, sweep);
            onTime = plotAndDraw(on, sweep);
        } else {
            onTime = plotAndDraw(on, sweep);
            offTime = plotAndDraw(off, sweep);
        }
        offTimes.push_back(offTime);
        onTimes.push_back(onTime);
        added.push_back(onTime - offTime);
    }
    // 250 Hz with whatever digits the sweep resolves (a longer sweep resolves more).
    static const QRegularExpression sineFrequency(QStringLiteral("^Freq: 250(\\.0+)? Hz"));
    if (!sineFrequency.match(on.chartBand->Line()).hasMatch())
        state.SkipWithError("the readout does not show the sine's frequency");
    state.counters["off_us"] = Median(offTimes) * 1e6;
    state.counters["on_us"] = Median(onTimes) * 1e6;
    state.counters["added_pct"] = Median(added) / Median(offTimes) * 100;
}
BENCHMARK(BM_PlotWithMeasurements)->Arg(200)->Arg(4000)->Unit(benchmark::kMillisecond);

// The GUI thread's CPU time per plot (taking the sweep and painting the chart) at a capture format: a 10 ms
// and a 200 ms sweep of a 1 kHz sine on each channel (channel 2 a quarter period behind), each in a window of
// its own (so that neither redraws its axes), taking turns in every iteration so that a busy machine weighs
// on both alike. Args: rate, channels. Counters: the medians, in microseconds, and the 200 ms plot's cost
// over the 10 ms one's.
void BM_PlotAtFormat(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    TMainForm shortForm, longForm;
    shortForm.show();
    longForm.show();
    QCoreApplication::processEvents();
    const auto sine = [&](int spanMs, double lag) {
        std::vector<float> samples(static_cast<size_t>(rate * spanMs / 1000));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(
                std::round(100 * 256 * std::sin(2 * M_PI * (1000.0 * i / rate - lag))) / 256);
        return samples;
    };
    const std::vector<float> shortSweep[2] = {sine(10, 0), sine(10, 0.25)};
    const std::vector<float> longSweep[2] = {sine(200, 0), sine(200, 0.25)};
    QPixmap target(shortForm.Chart->size());
    const auto plot = [&](TMainForm& form, const std::vector<float>(&sweep)[2]) {
        TSweep handed;
        handed.channels[0] = sweep[0];
        if (channels == 2) handed.channels[1] = sweep[1];
        handed.sampleRateHz = rate;
        const double start = ThreadCpuSeconds();
        form.trace->Plot(handed);
        static_cast<QWidget*>(form.Chart)->render(&target);
        return ThreadCpuSeconds() - start;
    };
    // Each window's axes settle at its first plot.
    plot(shortForm, shortSweep);
    plot(longForm, longSweep);
    std::vector<double> shortTimes, longTimes;
    size_t turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            shortTimes.push_back(plot(shortForm, shortSweep));
            longTimes.push_back(plot(longForm, longSweep));
        } else {
            longTimes.push_back(plot(longForm, longSweep));
            shortTimes.push_back(plot(shortForm, shortSweep));
        }
    }
    state.counters["10ms_us"] = Median(shortTimes) * 1e6;
    state.counters["200ms_us"] = Median(longTimes) * 1e6;
    state.counters["ratio"] = Median(longTimes) / Median(shortTimes);
}
BENCHMARK(BM_PlotAtFormat)
    ->Args({20000, 1})
    ->Args({48000, 2})
    ->Args({192000, 2})
    ->Unit(benchmark::kMillisecond);

// The GUI thread's CPU time per plot (taking the sweep and painting the chart) of the reconstruction at the
// shortest span a rate offers (0.2 ms at 48,000 Hz: 9 frames; 0.05 ms at 192,000 Hz: 9 frames), a 15 kHz
// sine on both channels with "Interpolation" on, beside a 10 ms sweep of a 1 kHz sine at the default 20,000
// Hz drawn as it always was, each in a window of its own and taking turns. Arg: the rate. Counters: the
// medians in microseconds and the reconstruction's cost over the 10 ms sweep's.
void BM_PlotReconstructedAtTheShortestSpan(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    TMainForm reference, reconstructed;
    reference.show();
    reconstructed.show();
    reconstructed.traceView->interpolationAction->trigger();
    QCoreApplication::processEvents();
    const auto sine = [](size_t frames, double hz, double atRate) {
        std::vector<float> samples(frames);
        for (size_t i = 0; i < frames; ++i)
            samples[i] =
                static_cast<float>(std::round(100 * 256 * std::sin(2 * M_PI * hz * i / atRate)) / 256);
        return samples;
    };
    const auto frames = static_cast<size_t>(settings::FramesInSpan(
        static_cast<int64_t>(rate),
        settings::kTimeBaseChoices[settings::ShortestTimeBaseStep(static_cast<int64_t>(rate))].value));
    const std::vector<float> tenMsSamples = sine(200, 1000, 20000),
                             shortestSamples = sine(frames, 15000, rate);
    TSweep tenMs, shortest;
    tenMs.channels[0] = tenMsSamples;
    tenMs.sampleRateHz = 20000;
    shortest.channels[0] = shortest.channels[1] = shortestSamples;
    shortest.sampleRateHz = rate;
    QPixmap target(reference.Chart->size());
    const auto plot = [&](TMainForm& form, const TSweep& sweep) {
        const double start = ThreadCpuSeconds();
        form.trace->Plot(sweep);
        static_cast<QWidget*>(form.Chart)->render(&target);
        return ThreadCpuSeconds() - start;
    };
    plot(reference, tenMs);
    plot(reconstructed, shortest);
    std::vector<double> tenMsTimes, shortestTimes;
    size_t turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            tenMsTimes.push_back(plot(reference, tenMs));
            shortestTimes.push_back(plot(reconstructed, shortest));
        } else {
            shortestTimes.push_back(plot(reconstructed, shortest));
            tenMsTimes.push_back(plot(reference, tenMs));
        }
    }
    state.counters["10ms_us"] = Median(tenMsTimes) * 1e6;
    state.counters["shortest_us"] = Median(shortestTimes) * 1e6;
    state.counters["ratio"] = Median(shortestTimes) / Median(tenMsTimes);
    state.SetLabel(std::to_string(frames) + " frames");
}
BENCHMARK(BM_PlotReconstructedAtTheShortestSpan)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The main chart as it was drawn before it kept a still picture: Qt Charts' line series, replaced at every
// sweep, and the whole scene painted at every plot. Set up as the window sets up its chart.
struct SeriesChart {
    SeriesChart() {
        chart->legend()->hide();
        chart->setBackgroundBrush(Qt::white);
        chart->setBackgroundRoundness(0);
        chart->setPlotAreaBackgroundVisible(false);
        left->setLabelFormat(QStringLiteral("%d"));
        chart->addAxis(left, Qt::AlignLeft);
        SetAxisRange(left, SAMPLE_MIN, SAMPLE_MAX);
        bottom->setTitleText(QStringLiteral("time (ms)"));
        bottom->setLabelFormat(QStringLiteral("%g"));
        chart->addAxis(bottom, Qt::AlignBottom);
        series->setPen(QPen(Qt::red, 1));
        chart->addSeries(series);
        series->attachAxis(bottom);
        series->attachAxis(left);
        view.setBackgroundBrush(Qt::white);
        view.setRenderHint(QPainter::Antialiasing, false);
        view.resize(742, 376);
        view.show();
    }
    void Plot(const std::vector<float>& sweep) {
        QList<QPointF> points(static_cast<qsizetype>(sweep.size()));
        for (size_t i = 0; i < sweep.size(); ++i)
            points[static_cast<qsizetype>(i)] = QPointF(static_cast<double>(i) * SAMPLE_PERIOD_MS, sweep[i]);
        series->replace(points);
        SetAxisRange(bottom, 0.0, points.back().x());
        view.viewport()->repaint();
    }
    QChart* chart = new QChart();
    QValueAxis* left = new QValueAxis();
    QValueAxis* bottom = new QValueAxis();
    QLineSeries* series = new QLineSeries();
    QChartView view{chart};
};

// Counters: the GUI thread's CPU time for one plot painted on screen (the window's backing store), before
// (a line series and the whole chart) and now (the still picture and the trace over it), in turns.
void BM_PlotPaintedBeforeAndNow(benchmark::State& state) {
    SeriesChart before;
    TMainForm now;
    now.show();
    QCoreApplication::processEvents();
    std::vector<float> sweeps[2] = {SampleUnits(GeneratorSine(state.range(0))),
                                    SampleUnits(GeneratorSine(state.range(0)))};
    for (float& s : sweeps[1]) s = std::trunc(s * 9 / 10);
    const auto timed = [](auto plot) {
        const double start = ThreadCpuSeconds();
        plot();
        return ThreadCpuSeconds() - start;
    };
    std::vector<double> beforeTimes, nowTimes;
    size_t turn = 0;
    const uint64_t framesBefore = now.Chart->FramesPainted();
    for (auto _ : state) {
        const std::vector<float>& sweep = sweeps[turn % 2];
        const auto plotBefore = [&] { beforeTimes.push_back(timed([&] { before.Plot(sweep); })); };
        const auto plotNow = [&] {
            nowTimes.push_back(timed([&] {
                now.trace->Plot(TSweep{{sweep}});
                now.Chart->viewport()->repaint();
            }));
        };
        if (turn++ % 2 == 0) {
            plotBefore();
            plotNow();
        } else {
            plotNow();
            plotBefore();
        }
    }
    if (now.Chart->FramesPainted() - framesBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a plot was not painted on screen");
    state.counters["before_ms"] = Median(beforeTimes) * 1e3;
    state.counters["now_ms"] = Median(nowTimes) * 1e3;
    state.counters["ratio"] = Median(nowTimes) / Median(beforeTimes);
}
BENCHMARK(BM_PlotPaintedBeforeAndNow)->Arg(200)->Arg(4000)->Arg(76800)->Unit(benchmark::kMillisecond);

// The trace alone on a plot area of the window's start size: a point per sample, or a column at a time.
void BM_DrawTrace(benchmark::State& state) {
    QImage target(742, 376, QImage::Format_ARGB32_Premultiplied);
    const std::vector<float> sweep = SampleUnits(GeneratorSine(state.range(0)));
    const TPlotFrame frame{QRectF(44, 19, 680, 322),
                           0.0,
                           (static_cast<double>(sweep.size()) - 1) * SAMPLE_PERIOD_MS,
                           SAMPLE_MIN,
                           SAMPLE_MAX,
                           SAMPLE_PERIOD_MS};
    const bool everySample = state.range(1) != 0;
    for (auto _ : state) {
        QPainter painter(&target);
        DrawTrace(painter, sweep, frame, everySample, Qt::red);
    }
    state.SetLabel(everySample ? "a point per sample" : "columns beyond two samples a pixel");
}
BENCHMARK(BM_DrawTrace)
    ->Args({200, 1})
    ->Args({4000, 1})
    ->Args({4000, 0})
    ->Args({76800, 1})
    ->Args({76800, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_Measure(benchmark::State& state) {
    const std::vector<float> sweep = SampleUnits(GeneratorSine(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Measure(sweep, SAMPLE_RATE_HZ));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Measure)->Arg(200)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_QPainterPolyline(benchmark::State& state) {
    QPixmap target(742, 376);
    QPolygonF line;
    for (int i = 0; i < state.range(0); ++i)
        line << QPointF(40 + i * 680.0 / state.range(0), 188 + static_cast<int8_t>(i * 7) * 1.3);
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setPen(QPen(Qt::red, 1));
        painter.drawPolyline(line);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QPainterPolyline)->Arg(200)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_GeneratorThroughPainter(benchmark::State& state) {
    TMainForm form;
    form.show();
    form.session->Painter().SetTimeBase(state.range(0) == 200 ? 0 : 4);
    long long plotted = 0;
    QObject::connect(form.traceView.get(), &TTraceView::sweepTaken, [&] { plotted += state.range(0); });
    double guiCpu = 0, wall = 0;
    for (auto _ : state) {
        plotted = 0;
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        form.session->Generator().StartGenerating();
        RunEventLoopFor(std::chrono::seconds(3));
        form.session->Generator().StopGenerating();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        guiCpu += ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        while (form.session->Ring()->FilledSlots() > 0) QCoreApplication::processEvents();
    }
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(plotted) / 3.0);
    state.counters["gui_cpu_share"] = benchmark::Counter(guiCpu / wall);
}
BENCHMARK(BM_GeneratorThroughPainter)
    ->Arg(200)
    ->Arg(4000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A worker hands calls to the GUI thread one after another; the event loop wakes for each and runs it.
void BM_HandOverToEventLoop(benchmark::State& state) {
    constexpr int kCalls = 20'000;
    for (auto _ : state) {
        QEventLoop loop;
        int ran = 0;
        std::thread worker([&] {
            for (int i = 0; i < kCalls; ++i) platform::GuiThread::RunAndWait([&] { ++ran; });
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        if (ran != kCalls) state.SkipWithError("a call was lost");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_HandOverToEventLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveChart(benchmark::State& state) {
    TMainForm form;
    form.show();
    form.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QCoreApplication::processEvents();
    form.session->Painter().SetTimeBase(4);
    for (int i = 0; i < 4000; ++i) form.session->Painter().AddSample(static_cast<int8_t>(i * 7));
    const QString path = QDir::temp().filePath(QStringLiteral("scope-benchmark.bmp"));
    for (auto _ : state) SaveChartToBitmapFile(form.Chart, path);
    QFile::remove(path);
    state.SetLabel(std::to_string(form.Chart->width()) + "x" + std::to_string(form.Chart->height()) +
                   " chart");
}
BENCHMARK(BM_SaveChart)->Args({742, 473})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The unpaced generator through the painter for 3 s, with the WAV recorder off (0) and on (1): the painter's
// throughput in samples per second; with recording on, also how many samples reached the file and how many
// were dropped.
void BM_GeneratorThroughPainterRecording(benchmark::State& state) {
    const bool recording = state.range(0) == 1;
    TMainForm form;
    form.show();
    form.session->Painter().SetTimeBase(4);
    QTemporaryDir folder;
    long long plotted = 0;
    QObject::connect(form.traceView.get(), &TTraceView::sweepTaken, [&] { plotted += 4000; });
    int64_t written = 0, dropped = 0;
    for (auto _ : state) {
        plotted = 0;
        if (recording) form.dataOut->StartRecordingTo(folder.filePath(QStringLiteral("benchmark.wav")));
        const auto start = std::chrono::steady_clock::now();
        form.session->Generator().StartGenerating();
        RunEventLoopFor(std::chrono::seconds(3));
        form.session->Generator().StopGenerating();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (recording) {
            written = form.dataOut->Recorder()->SamplesWritten();
            dropped = form.dataOut->Recorder()->SamplesDropped();
            form.dataOut->StopRecording();
        }
        while (form.session->Ring()->FilledSlots() > 0) QCoreApplication::processEvents();
    }
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(plotted) / 3.0);
    if (recording) {
        state.counters["written_per_s"] = benchmark::Counter(static_cast<double>(written) / 3.0);
        state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped));
    }
    state.SetLabel(recording ? "recording on" : "recording off");
}
BENCHMARK(BM_GeneratorThroughPainterRecording)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The painter's step into its tap, closed (0) and open (1), with a reader on another thread taking what it
// holds as the WAV writer does.
void BM_TapOffer(benchmark::State& state) {
    TSampleTap tap;
    std::vector<int8_t> buffer(TWavRecorder::kDefaultTapSamples);
    std::atomic<bool> done{false};
    std::thread reader;
    if (state.range(0) == 1) {
        tap.Open(buffer);
        reader = std::thread([&] {
            while (!done) {
                tap.Read([](std::span<const int8_t>) {});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    int8_t sample = 0;
    for (auto _ : state) tap.Offer(sample++);
    done = true;
    if (reader.joinable()) reader.join();
    tap.Close();
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(tap.Dropped()));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "open" : "closed");
}
BENCHMARK(BM_TapOffer)->Arg(0)->Arg(1);

// The painter's cost per sample (or frame) on the GUI thread, where each full sweep's hand-over is taken at
// once by a sink that draws nothing: two painters fed the same stream (the generator's sine, rising trigger
// at level 0, 10 ms sweeps), one with everything off and one with 25 % pre-trigger and a band of 8, taking
// turns within each iteration. Arg 0: the 8-bit road (AddSample); 1: the block road, 16-bit stereo at
// 192 kHz (AddFrame). Counters: the medians of the ns per sample off and on, and what the rules add.
void BM_PainterTriggerRules(benchmark::State& state) {
    const bool blocks = state.range(0) == 1;
    SampleRing ring;
    TFrameRing frameRing;
    TDiscardingSink nowhere;
    const TCaptureFormat format{MAX_RATE_HZ, 2, 16};
    const auto newPainter = [&] {
        return blocks ? std::make_unique<TPainterThread>(false, frameRing, format, nowhere)
                      : std::make_unique<TPainterThread>(false, ring, nowhere);
    };
    std::unique_ptr<TPainterThread> painters[2] = {newPainter(), newPainter()};
    for (auto& painter : painters) {
        painter->SetTimeBase(0);
        painter->SetTrigger({.type = TPainterThread::TRIGGER_RISING});
    }
    painters[1]->SetTrigger({.type = TPainterThread::TRIGGER_RISING, .positionPercent = 25, .hysteresis = 8});
    // A second of the sine: 20,000 samples, or 192,000 stereo frames of it (each 8-bit value shifted up).
    const std::vector<int8_t> sine = GeneratorSine(blocks ? MAX_RATE_HZ : SAMPLE_RATE_HZ);
    std::vector<int16_t> frames;
    for (int8_t s : sine)
        frames.insert(frames.end(), {static_cast<int16_t>(s * 256), static_cast<int16_t>(s * 128)});
    const auto feed = [&](TPainterThread& painter) {
        const double start = ThreadCpuSeconds();
        if (blocks) {
            for (size_t i = 0; i < sine.size(); ++i) painter.AddFrame(&frames[2 * i]);
        } else {
            for (int8_t s : sine) painter.AddSample(s);
        }
        return (ThreadCpuSeconds() - start) / static_cast<double>(sine.size());
    };
    std::vector<double> offTimes, onTimes, added;
    size_t turn = 0;
    for (auto _ : state) {
        double off, on;
        if (turn++ % 2 == 0) {
            off = feed(*painters[0]);
            on = feed(*painters[1]);
        } else {
            on = feed(*painters[1]);
            off = feed(*painters[0]);
        }
        offTimes.push_back(off);
        onTimes.push_back(on);
        added.push_back(on - off);
    }
    state.counters["off_ns"] = Median(offTimes) * 1e9;
    state.counters["on_ns"] = Median(onTimes) * 1e9;
    state.counters["added_pct"] = Median(added) / Median(offTimes) * 100;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * sine.size()));
    state.SetLabel(blocks ? "192 kHz stereo blocks" : "8-bit road");
}
BENCHMARK(BM_PainterTriggerRules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::ScriptedWaveIn>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
