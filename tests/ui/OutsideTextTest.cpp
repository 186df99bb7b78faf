// Texts that come from outside the program (file names, a setup's keys and values, error texts, capture
// devices' names and descriptions) are shown as they are: in a box as plain text, whatever markup they look
// like; in a menu with every "&" drawn, none taken for a mnemonic. An image tag that names a named pipe
// would otherwise have the box open the pipe to read it, and wait there for a writer that never comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "CaptureFailure.h"
#include "DeviceMenu.h"
#include "platform/WorkerThread.h"
#include "support/FileDialogAnswer.h"
#include "support/FilesInAFolder.h"
#include "support/ShownBoxes.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using namespace testing_support;

namespace {

// A named pipe, watched for a reader: whoever opens it to read is let through at once (the watch opens it to
// write and closes it again, so that the reader finds it empty), and the watch notes that it was opened.
// Unwatched, a reader would wait in open() for as long as no one writes.
class WatchedNamedPipe {
  public:
    WatchedNamedPipe() {
        EXPECT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0) << path.toStdString();
        watch = std::thread([this] { Watch(); });
    }
    ~WatchedNamedPipe() {
        stop = true;
        watch.join();
    }
    const QString& Path() const { return path; }
    bool WasOpened() const { return opened; }

  private:
    void Watch() {
        const QByteArray name = path.toLocal8Bit();
        while (!stop) {
            // An open to write that does not wait fails while no one has the pipe open to read.
            if (const int pipe = ::open(name.constData(), O_WRONLY | O_NONBLOCK); pipe >= 0) {
                opened = true;
                ::close(pipe);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A short path, so that an image tag naming it stays whole as a setup's entry name (which a listing
    // cuts after 40 characters).
    QTemporaryDir folder{QStringLiteral("/tmp/pipe-XXXXXX")};
    const QString path = folder.filePath(QStringLiteral("pipe"));
    std::atomic<bool> stop = false;
    std::atomic<bool> opened = false;
    std::thread watch;
};

QString ImageOf(const QString& path) { return QStringLiteral("<img src=\"%1\">").arg(path); }

// As the capture thread shows a failure: from a worker thread, which waits until the box is closed.
class FailingCapture : public platform::WorkerThread {
  public:
    explicit FailingCapture(std::string message) : WorkerThread(false), message(std::move(message)) {
        StartThread();
    }
    ~FailingCapture() override { EndThread(); }  // serves the box's hand-over meanwhile

  protected:
    void Execute() override { ShowCaptureFailure(message); }

  private:
    const std::string message;
};

// A menu entry's text as the menu draws it: "&&" is one "&"; a lone "&" is not drawn but underlines the
// character after it, the entry's mnemonic.
QString Drawn(const QString& entryText) {
    QString drawn;
    for (qsizetype i = 0; i < entryText.size(); ++i) {
        if (entryText[i] == QLatin1Char('&') && ++i == entryText.size()) break;
        drawn += entryText[i];
    }
    return drawn;
}

class OutsideText : public WindowOnScriptedDevice {
  protected:
    // A window-wide shortcut, the window active again after the last box.
    void Key(QKeyCombination key) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->btnStartStop, key.key(), key.keyboardModifiers());
    }

    WatchedNamedPipe pipe;
    FilesInAFolder files{QStringLiteral("setup")};
};

TEST_F(OutsideText, ASetupsNameAndEntriesAreShownAsTheyAreInTheBoxOfWhatWasNotApplied) {
    const QString image = ImageOf(pipe.Path());
    ASSERT_LE(image.size(), 40) << "the tag must reach the box whole";
    const struct {
        const char* label;
        QString fileName;
        QByteArray contents;
        QString box;
    } cases[] = {
        {"a bold tag leading the name", "<b>x.json", R"({"version": 9})",
         "The setup <b>x.json cannot be opened:\n  version: the file is of version 9, from a later program; "
         "this one reads setups up to version 1"},
        {"an image of a named pipe as a key", "<b>img.json",
         QJsonDocument(QJsonObject{{"version", 1}, {image, 1}}).toJson(),
         "The setup <b>img.json cannot be opened:\n  " + image + ": no such entry"},
        {"a heading as a key beside an entry applied", "big.json",
         R"({"version": 1, "timeSpanMs": 20, "<h1>big</h1>": 1})",
         "These entries of the setup big.json were not applied; the others were:\n  <h1>big</h1>: no such "
         "entry"},
        {"an ampersand in the name and in a device's", "Mono&odd.json",
         R"({"version": 1, "timeSpanMs": 20, "input": {"device": "Mono&odd"}})",
         "These entries of the setup Mono&odd.json were not applied; the others were:\n"
         "  input.device: there is no capture device named \"Mono&odd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = files.Path(c.fileName);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(c.contents);
        file.close();
        ShownBoxes shown;
        {
            FileDialogAnswer answer(path);
            Key(Qt::CTRL | Qt::Key_L);
            EXPECT_NE(answer.seen, nullptr);
        }
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].caption, "Open setup");
        EXPECT_EQ(shown.boxes[0].textFormat, Qt::PlainText);
        EXPECT_EQ(shown.boxes[0].text, c.box);
    }
    EXPECT_FALSE(pipe.WasOpened()) << "the box read the named pipe for an image";
}

TEST_F(OutsideText, ACaptureFailureIsShownAsItIsInItsBox) {
    const struct {
        const char* label;
        QString message;
    } cases[] = {
        {"a bold tag", "<b>x.json"},
        {"a heading", "<h1>big</h1>"},
        {"an image of a named pipe", ImageOf(pipe.Path())},
        {"an ampersand", "Mono&odd"},
        {"an entity", "&lt;b&gt; &amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ShownBoxes shown;
        { FailingCapture capture(c.message.toStdString()); }
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].caption, QString::fromUtf8("Exceção"));
        EXPECT_EQ(shown.boxes[0].textFormat, Qt::PlainText);
        EXPECT_EQ(shown.boxes[0].text, c.message);
    }
    EXPECT_FALSE(pipe.WasOpened()) << "the box read the named pipe for an image";
}

// The system's default first, its description in the entry's text; a device without a description by its
// name; the chosen device that has gone away by its name.
TEST_F(OutsideText, CaptureDevicesAreShownAsTheyAreInTheDeviceMenu) {
    device->SetInputDevices({{"default", "Mono&odd"},
                             {"bold", "<b>x.json"},
                             {"heading", "<h1>big</h1>"},
                             {"Mono&odd", ""},
                             {"doubled", "R&&B"},
                             {"last", "Mono&"}});
    device->ChooseInputDevice("Gone&away");
    QMenu* menu = form->inputDevices->Menu();
    emit menu->aboutToShow();
    ASSERT_TRUE(WaitUntil([&] { return form->inputDevices->ShowsTheNewestList(); }));
    const QStringList expected = {
        "System default (Mono&odd)", "<b>x.json", "<h1>big</h1>", "Mono&odd", "R&&B", "Mono&",
        "Gone&away (not found)"};
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(Drawn(entries[i]->text()), expected[i]);
        EXPECT_TRUE(QKeySequence::mnemonic(entries[i]->text()).isEmpty()) << "no mnemonic";
    }
    entries[3]->trigger();
    EXPECT_EQ(device->ChosenInputDevice(), "Mono&odd") << "the entry chooses its device by its name";
}

}  // namespace
