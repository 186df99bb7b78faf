// The trace as CSV and the chart as PNG, SVG and on the clipboard: contents against a known generator sweep,
// pictures of the chart's size, and files that cannot be written (each left as it was, nothing half-written).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <clocale>
#include <functional>

#include "ChartView.h"
#include "GeneratorThread.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Trace.h"
#include "TraceExport.h"
#include "TraceView.h"
#include "platform/Assertions.h"
#include "support/QtPrinting.h"

namespace {

// A chart of the window's size on screen with a trace on it, apart from the window.
struct ChartOnScreen {
    ChartOnScreen() {
        chart->legend()->hide();
        traceView->DrawOn(view);
        // A stroke blended with a white ground, say (255, 128, 128), fails IsTraceRed. Without
        // antialiasing the trace's pixels keep the pen's own colour, and RedBounds finds its true
        // edges.
        view.setRenderHint(QPainter::Antialiasing, false);
        // The size tests for the PNG, the SVG and the clipboard repeat 742 x 376, and twice that
        // at ratio 2, so a change here must be made there too.
        view.resize(742, 376);
        view.show();
    }
    void PlotSine(int samples) {
        const WaveTable sine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];
        std::vector<float> sweep;
        for (int i = 0; i < samples; ++i) sweep.push_back(sine[i % WAVE_TABLE_SIZE]);
        trace->Plot(TSweep{{sweep}});
        // Lets work posted to the event loop run before the caller takes a picture.
        QApplication::processEvents();
    }
    // Samples that no picture format compresses well: large files.
    void PlotNoise(int samples) {
        std::vector<float> sweep;
        // A fixed seed gives the same noise, and so the same file sizes, on each run.
        uint32_t state = 12345;
        // A linear congruential generator modulo 2^32, relying on unsigned wrap-around. The sample
        // is its top byte read as signed, -128 to 127: the first state is 3554416254, whose top
        // byte 211 becomes -45.
        for (int i = 0; i < samples; ++i)
            sweep.push_back(static_cast<int8_t>((state = state * 1103515245 + 12345) >> 24));
        trace->Plot(TSweep{{sweep}});
        QApplication::processEvents();
    }
    // Members are built in this order and destroyed in reverse. The trace view is built from the
    // trace and the chart, and the view from the chart, so none may move above what it uses.
    QChart* chart = new QChart();
    std::unique_ptr<TTrace> trace = std::make_unique<TTrace>();
    std::unique_ptr<TTraceView> traceView = std::make_unique<TTraceView>(*trace, chart);
    TChartView view{chart};
};

// The trace on screen saved as the program's CSV export saves it: each channel at the trace's rate.
void SaveTraceAsCsv(const TTrace& trace, const QString& fileName) {
    // Spans hold no samples of their own, so the trace must not be replotted before the save
    // returns.
    std::vector<std::span<const float>> channels;
    for (int c = 0; c < trace.ChannelCount(); ++c) channels.emplace_back(trace.Channel(c));
    SaveTraceToCsvFile(channels, trace.SampleRateHz(), fileName);
}

// One channel at 20,000 samples/s.
QByteArray OneChannelCsv(const std::vector<float>& sweep) {
    // An empty sweep still makes one channel, with no samples in it, which is how the header-only
    // case is reached.
    const std::span<const float> channels[] = {sweep};
    return TraceToCsv(channels, SAMPLE_RATE_HZ);
}

bool IsTraceRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// The smallest rectangle holding every red pixel of the trace.
QRect RedBounds(const QImage& image) {
    // Starts null, and uniting a null rectangle with another gives the other, so the first red
    // pixel sets the bounds. With no red pixel the result stays null, of width 0.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsTraceRed(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QStringList Lines(const QString& path) {
    QFile file(path);
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // The last newline is required, then cut off, so that split gives one string per line:
    // "a\nb\n" gives two, not a third empty one.
    EXPECT_TRUE(text.endsWith('\n'));
    text.chop(1);
    return text.split('\n');
}

// Each test gets a fixture of its own, hence a fresh folder, which QTemporaryDir removes with its
// contents when the test ends.
class TraceExport : public ::testing::Test {
  protected:
    QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QTemporaryDir folder;
};

TEST_F(TraceExport, TheCsvHoldsTheSweepOnScreenAsTimeInMillisecondsAndValue) {
    // The painter plots a 10 ms sweep of the generator's sine, as the program does.
    SampleRing ring;
    TTrace trace;
    TPainterThread painter(false, ring, trace);
    painter.SetTimeBase(0);
    const WaveTable sine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];
    // Exactly one sweep: 10 ms at 20,000 samples/s is 200 samples. Starting at entry 7 makes the
    // first value 41 and not the sine's 0, so a sweep taken from another place in the table shows
    // at once. The last sample is entry 206 % 80 = 46.
    for (int i = 0; i < 200; ++i) painter.AddSample(sine[(i + 7) % WAVE_TABLE_SIZE]);
    ASSERT_EQ(trace.LastSweep().size(), 200u);

    SaveTraceAsCsv(trace, InFolder("sweep.csv"));
    const QStringList lines = Lines(InFolder("sweep.csv"));
    ASSERT_EQ(lines.size(), 201);
    EXPECT_EQ(lines[0], "time_ms,sample");
    for (int i = 0; i < 200; ++i) {
        // 20 samples make a millisecond, so i / 20 is the whole part and each further sample adds
        // 5 hundredths: sample 47 is at 2 ms and 7 x 5 = 35 hundredths, "2.35".
        const QString expected =
            QString::asprintf("%d.%02d,%d", i / 20, i % 20 * 5, sine[(i + 7) % WAVE_TABLE_SIZE]);
        EXPECT_EQ(lines[i + 1], expected) << "sample " << i;
    }
    EXPECT_EQ(lines[1], "0.00,41") << "entry 7: 80 sin(31.5 degrees) = 41.80, truncated";
    EXPECT_EQ(lines[200], "9.95,-36") << "entry 46: 80 sin(207 degrees) = -36.32, truncated";
}

TEST_F(TraceExport, TheCsvKeepsADecimalPointUnderACommaLocaleAndCoversTheWholeRange) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Both locales are switched because text may be formatted by Qt or by the C library. setlocale
    // returns null and changes nothing if the system lacks the locale.
    const char* cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist here; Qt's is enough
    ASSERT_EQ(QLocale().decimalPoint(), ",") << "the test's locale writes decimal commas";
    std::vector<float> sweep(4000, 0);
    sweep[0] = -128;
    sweep[3999] = 127;
    const QByteArray csv = OneChannelCsv(sweep);
    // The default locales belong to the whole process, so they are put back once the text is made,
    // before later tests could format numbers with them.
    QLocale::setDefault(previous);
    if (cLocale) std::setlocale(LC_ALL, "C");
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 4002);  // the header, 4,000 samples, and the empty rest after the last "\n"
    // Line n + 1 holds sample n, at n x 0.05 ms: sample 20 is at 1.00, and sample 3999 at 199.95.
    EXPECT_EQ(lines[1], "0.00,-128");
    EXPECT_EQ(lines[2], "0.05,0");
    EXPECT_EQ(lines[21], "1.00,0");
    EXPECT_EQ(lines[4000], "199.95,127");
    EXPECT_EQ(OneChannelCsv({}), "time_ms,sample\n") << "no trace yet: the header alone";
}

TEST_F(TraceExport, ThePngIsTheChartAsShownAtTheDevicePixelRatio) {
    ChartOnScreen screen;
    screen.PlotSine(2000);
    QPixmap onScreen(screen.view.size());
    // A new pixmap's pixels are undefined until filled.
    onScreen.fill(Qt::white);
    // QGraphicsView has a render() of its own that hides QWidget's. The cast picks the widget's,
    // which takes a paint device and draws the view as it appears on screen.
    static_cast<QWidget*>(&screen.view)->render(&onScreen);

    SaveChartToPngFile(&screen.view, InFolder("chart.png"), 1.0);
    QImageReader reader(InFolder("chart.png"));
    EXPECT_EQ(reader.format(), "png");
    const QImage saved = reader.read();
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(742, 376));
    // Images of different formats do not compare equal, whatever their pixels, so both are brought
    // to one format first.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              onScreen.toImage().convertToFormat(QImage::Format_RGB32));
    const QRect trace = RedBounds(saved);
    // Also keeps the comparisons below meaningful: two null rectangles, with left 0 and right -1,
    // would lie within their tolerance.
    EXPECT_GT(trace.width(), 500) << "the trace runs across the plot";

    // On a screen of two device pixels per pixel: twice the pixels each way, the same picture.
    SaveChartToPngFile(&screen.view, InFolder("chart@2x.png"), 2.0);
    const QImage sharp(InFolder("chart@2x.png"), "png");
    EXPECT_EQ(sharp.size(), QSize(1484, 752));
    const QRect sharpTrace = RedBounds(sharp);
    // Pixel x at ratio 1 covers pixels 2x and 2x + 1 at ratio 2, so the right and bottom edges may
    // land one further even in a perfect picture. The tolerance of 3 leaves room for that and for
    // rounding of the line.
    EXPECT_NEAR(sharpTrace.left(), 2 * trace.left(), 3);
    EXPECT_NEAR(sharpTrace.right(), 2 * trace.right(), 3);
    EXPECT_NEAR(sharpTrace.top(), 2 * trace.top(), 3);
    EXPECT_NEAR(sharpTrace.bottom(), 2 * trace.bottom(), 3);
}

TEST_F(TraceExport, TheSvgIsAVectorDrawingOfTheChartsSize) {
    ChartOnScreen screen;
    screen.PlotSine(2000);
    SaveChartToSvgFile(&screen.view, InFolder("chart.svg"));

    QSvgRenderer renderer(InFolder("chart.svg"));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(742, 376));

    // The trace is a red stroke through a point per sample, not a picture of one.
    QFile file(InFolder("chart.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&file);
    // A stack with one entry per open element, over a null entry for the document itself, so that
    // back() is valid at the root too. Each start element pushes and each end element pops, so the
    // two must stay paired.
    std::vector<QString> strokes{QString()};  // the stroke in force at each open element
    int redSegments = 0, images = 0;
    while (!svg.atEnd()) {
        svg.readNext();
        if (svg.isEndElement()) strokes.pop_back();
        if (!svg.isStartElement()) continue;
        const QStringView stroke = svg.attributes().value(QStringLiteral("stroke"));
        // SVG children inherit the stroke: a path with no stroke of its own inside a red group
        // counts as red.
        strokes.push_back(stroke.isEmpty() ? strokes.back() : stroke.toString());
        // Counted before the colour test below skips the element, so an image is found whatever
        // stroke is in force.
        images += svg.name() == QStringLiteral("image");
        if (strokes.back() != "#ff0000") continue;
        // A polyline through n points is n - 1 segments; a path, a segment per line-to.
        if (svg.name() == QStringLiteral("polyline"))
            redSegments += svg.attributes().value(QStringLiteral("points")).trimmed().split(' ').size() - 1;
        // "M0,0 L1,1 L2,2" holds two line-tos, hence two segments, as the polyline "0,0 1,1 2,2"
        // has three points less one.
        if (svg.name() == QStringLiteral("path"))
            redSegments += svg.attributes().value(QStringLiteral("d")).count('L');
    }
    // The loop also ends at malformed XML, where the counts would cover only part of the drawing.
    ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(images, 0) << "no embedded bitmap";
    EXPECT_GE(redSegments, 1999) << "a line from each of the 2,000 samples to the next";

    // Drawn, it shows the trace where the screen does.
    QImage drawn(742, 376, QImage::Format_RGB32);
    // Nothing guarantees that the drawing paints its own background, and a new QImage holds
    // undefined pixels.
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    renderer.render(&painter);
    // The painter must be done with the image before its pixels are read.
    painter.end();
    const QRect onScreen = RedBounds(RenderChart(&screen.view, 1.0));
    const QRect inSvg = RedBounds(drawn);
    EXPECT_NEAR(inSvg.left(), onScreen.left(), 2);
    EXPECT_NEAR(inSvg.right(), onScreen.right(), 2);
    EXPECT_NEAR(inSvg.top(), onScreen.top(), 2);
    EXPECT_NEAR(inSvg.bottom(), onScreen.bottom(), 2);
}

TEST_F(TraceExport, CopyPutsTheChartOnTheClipboard) {
    ChartOnScreen screen;
    screen.PlotSine(400);
    // Emptied first, so that a picture left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    CopyChartToClipboard(&screen.view, 1.0);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(742, 376));
    // Holds only while RenderChart returns an RGB32 image, since the formats must match too.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), RenderChart(&screen.view, 1.0));
}

TEST_F(TraceExport, NamesWithSpacesNonAsciiLettersAndNearlyTheLongestNameAreWritten) {
    ChartOnScreen screen;
    screen.PlotSine(400);
    // The last name is 254 bytes long, where Linux file systems commonly allow 255. A save that
    // made its temporary file by adding a longer suffix to the name would fail on it.
    const QString names[] = {QString::fromUtf8("traço do sinal ü.csv"), QString::fromUtf8("gráfico 1.png"),
                             QString::fromUtf8("gráfico 1.svg"), QString(250, 'x') + ".csv"};
    SaveTraceAsCsv(*screen.trace, InFolder(names[0]));
    SaveChartToPngFile(&screen.view, InFolder(names[1]), 1.0);
    SaveChartToSvgFile(&screen.view, InFolder(names[2]));
    SaveTraceAsCsv(*screen.trace, InFolder(names[3]));
    QStringList expected(std::begin(names), std::end(names));
    // entryList returns the names sorted, so the expected ones must be as well.
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected) << "and nothing else";
    EXPECT_EQ(Lines(InFolder(names[3])).size(), 401);
}

// Every way of saving, for the failure cases.
struct Saver {
    // Serves both as the file extension and as the label of a failed check.
    const char* format;
    std::function<void(ChartOnScreen&, const QString&)> save;
};
// The tests below run through this table, and two of them expect exactly 3 files, one per entry; a
// new format needs those counts raised.
const Saver kSavers[] = {
    {"csv", [](ChartOnScreen& s, const QString& name) { SaveTraceAsCsv(*s.trace, name); }},
    {"png", [](ChartOnScreen& s, const QString& name) { SaveChartToPngFile(&s.view, name, 1.0); }},
    {"svg", [](ChartOnScreen& s, const QString& name) { SaveChartToSvgFile(&s.view, name); }},
};

// Runs the save and gives its message. A save that raises nothing yields a text that no test
// expects, so a wrongly successful save fails the comparison. Other exception types pass through
// to the test framework.
std::string MessageOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const platform::Exception& failure) {
        return failure.Message();
    }
    return "no exception";
}

TEST_F(TraceExport, NamesThatCannotBeCreatedAreRefusedAndLeaveNothing) {
    ChartOnScreen screen;
    screen.PlotSine(400);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder")));
    QFile plain(InFolder("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const Saver& saver : kSavers) {
        // In turn: a name that is a folder, a path through a regular file, a missing folder, and a
        // name of 304 bytes, over the usual limit of 255. These fail for root as well, unlike a
        // folder without write permission.
        const QString cases[] = {InFolder("a folder"), InFolder("plain/chart.") + saver.format,
                                 InFolder("missing/chart.") + saver.format,
                                 InFolder(QString(300, 'x') + "." + saver.format)};
        for (const QString& name : cases) {
            SCOPED_TRACE(std::string(saver.format) + " to " + name.toStdString());
            EXPECT_EQ(MessageOf([&] { saver.save(screen, name); }),
                      "Cannot create file " + name.toStdString());
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(InFolder("a folder")).isEmpty());
}

TEST_F(TraceExport, ADeviceThatRefusesEveryByteGivesAStreamWriteErrorAndStays) {
    ChartOnScreen screen;
    screen.PlotSine(400);
    for (const Saver& saver : kSavers) {
        SCOPED_TRACE(saver.format);
        const QString name = InFolder("full.") + saver.format;
        // The link gives the device a name with the format's extension. /dev/full opens normally
        // and then fails each write as a full disk would.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), name));
        EXPECT_EQ(MessageOf([&] { saver.save(screen, name); }), "Stream write error");
        // Still a link: the save went through to the device and did not put a regular file in its
        // place.
        EXPECT_TRUE(QFileInfo(name).isSymLink());
    }
    // QDir::System is needed because links to a device are not regular files and Files alone would
    // leave them out.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System).size(), 3)
        << "no temporary file left";
}

// A write that fails part way (a file-size limit, for any user; a full file system, as root): the existing
// file keeps its old contents and no temporary file is left.
void ExpectOldFilesKept(ChartOnScreen& screen, const QString& folder) {
    for (const Saver& saver : kSavers) {
        SCOPED_TRACE(saver.format);
        const QString name = QDir(folder).filePath(QStringLiteral("old.") + saver.format);
        QFile old(name);
        // A failed ASSERT leaves only this function, so the callers still go on to restore the
        // limit or unmount the disk.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old file");
        // Closing flushes the 19 bytes to disk, well within both the size limit and the small
        // disk, so only the save itself can run out of room.
        old.close();
        EXPECT_EQ(MessageOf([&] { saver.save(screen, name); }), "Stream write error");
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the user's old file");
        old.close();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
}

TEST_F(TraceExport, AWriteErrorPartWayLeavesTheExistingFileAsItWas) {
    ChartOnScreen screen;
    screen.PlotNoise(4000);  // every format takes tens of kilobytes, far more than the limit below
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // A write past the limit also raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write just fails with an error that the save can report.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    // Only the soft limit is lowered. The hard one stays, so a process without privileges can
    // raise the soft limit again afterwards.
    limited.rlim_cur = 1'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ExpectOldFilesKept(screen, folder.path());
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::signal(SIGXFSZ, previousHandler);
}

TEST_F(TraceExport, AFullDiskLeavesTheExistingFileAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system of the test's own needs root";
    ChartOnScreen screen;
    screen.PlotNoise(4000);
    const QString mountPoint = InFolder("tiny");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tiny")));
    // 16 KiB is four pages of 4 KiB, and each old file takes one, so the third format has a single
    // page left. The CSV alone needs about 40 KB.
    ASSERT_EQ(::mount("scope-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=16k"), 0);
    ExpectOldFilesKept(screen, mountPoint);
    // Must come before the fixture removes its folder, since a mount point cannot be deleted while
    // in use.
    EXPECT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0);
}

}  // namespace

namespace {

TEST(TraceCsv, TwoChannelsTakeAColumnEachAndTheTimeTheDecimalsOfTheRate) {
    // The values are multiples of 1/256, which a float holds exactly, so the text must give every
    // digit: 0.00390625 is 1/256.
    const std::vector<float> left = {0.0f, 0.00390625f, -127.99609375f, 64.5f};
    const std::vector<float> right = {-1.5f, 2.0f, 0.25f, -0.0078125f};
    const std::span<const float> channels[] = {left, right};
    // At 48,000 Hz the period is 0.0208333... ms, which no decimal writes exactly. Times are
    // rounded from the sample's index and not summed from rounded periods: sample 2 is 0.0417, not
    // 0.0416.
    EXPECT_EQ(TraceToCsv(channels, 48000),
              "time_ms,ch1,ch2\n"
              "0.0000,0,-1.5\n"
              "0.0208,0.00390625,2\n"
              "0.0417,-127.99609375,0.25\n"
              "0.0625,64.5,-0.0078125\n");
    // A period of whole hundredths (20,000 Hz) or thousandths (8,000 Hz) is written exactly.
    const std::span<const float> one[] = {std::span<const float>(left).first(2)};
    EXPECT_EQ(TraceToCsv(one, 20000), "time_ms,sample\n0.00,0\n0.05,0.00390625\n");
    EXPECT_EQ(TraceToCsv(one, 8000), "time_ms,sample\n0.000,0\n0.125,0.00390625\n");
}

TEST(TraceCsv, CalibratedChannelsAreWrittenInVoltsUnderAHeaderThatSaysSo) {
    const std::vector<float> left = {0.0f, 64.0f, -128.0f, 0.5f};
    const std::vector<float> right = {-1.5f, 2.0f, 0.25f, -0.0078125f};
    const std::span<const float> one[] = {left};
    const std::span<const float> two[] = {left, right};
    // 1 V full scale: 1/128 V a unit. 0.128 V full scale: 1 mV a unit.
    const std::optional<double> oneVolt = 1.0 / 128, millivolt = 0.001, none;
    struct Case {
        const char* name;
        std::span<const std::span<const float>> channels;
        // One entry per channel, where nullopt means not calibrated; an empty list leaves all
        // channels in plain units.
        std::vector<std::optional<double>> voltsPerUnit;
        const char* csv;
    };
    // A calibrated value is the sample times its volts per unit: 64 / 128 = 0.5 V, and -1.5 x
    // 0.001 = -0.0015 V. Very small results take exponent form, as -0.0078125 x 0.001 =
    // -7.8125e-06. With two channels the header marks each calibrated one with "_V" separately.
    const Case cases[] = {
        {"one channel", one, {oneVolt}, "time_ms,volts\n0.00,0\n0.05,0.5\n0.10,-1\n0.15,0.00390625\n"},
        {"one channel, not calibrated",
         one,
         {none},
         "time_ms,sample\n0.00,0\n0.05,64\n0.10,-128\n0.15,0.5\n"},
        {"channel 2 alone",
         two,
         {none, millivolt},
         "time_ms,ch1,ch2_V\n0.00,0,-0.0015\n0.05,64,0.002\n0.10,-128,0.00025\n0.15,0.5,-7.8125e-06\n"},
        {"both",
         two,
         {oneVolt, millivolt},
         "time_ms,ch1_V,ch2_V\n0.00,0,-0.0015\n0.05,0.5,0.002\n0.10,-1,0.00025\n0.15,0.00390625,-7.8125e-"
         "06\n"},
        {"no calibrations given",
         two,
         {},
         "time_ms,ch1,ch2\n0.00,0,-1.5\n0.05,64,2\n0.10,-128,0.25\n0.15,0.5,-0.0078125\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TraceToCsv(c.channels, 20000, c.voltsPerUnit), c.csv);
    }
}

}  // namespace
