// The capture format in the window, against the scripted sound device: the "Input format" menu, two traces
// with a colour each, the channels' entries, the trigger's channel, and the frames the sound card dropped.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "ChartView.h"
#include "FrameRing.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
#include "Trace.h"
#include "TraceView.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/ComboBoxes.h"
#include "support/MenuEntries.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::Pick;
using testing_support::WaitUntil;

namespace {

constexpr TCaptureFormat kStereo48k{48000, 2, 16};

// `frames` frames of 16-bit stereo, little-endian, each channel at a constant level in sample units.
std::vector<uint8_t> StereoBytes(int frames, double left, double right) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i)
        for (const double level : {left, right}) {
            // A level of 1 is 256 steps of the 16-bit sample: 40.5 gives 10368, or 0x2880, sent as
            // 80 28. The cast goes through int16_t first so that a negative level keeps its two's
            // complement bits: -20.25 gives -5184, or 0xEBC0, sent as C0 EB.
            const auto value = static_cast<uint16_t>(static_cast<int16_t>(std::lround(level * 256)));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    return bytes;
}

// The limits leave room for line pixels blended with what lies under them. The two tests cannot
// both hold for one pixel, as one needs red above 180 and the other red below 60, so a trace is
// never counted as its neighbour.
bool IsRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }
bool IsChannel2Blue(QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 140; }

int Count(const QImage& image, bool (*is)(QRgb)) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += is(image.pixel(x, y));
    return count;
}

class CaptureFormat : public testing_support::WindowOnScriptedDevice {
  protected:
    // For the first Start of a test only: the device's count of Start calls is never reset, so a
    // later Start must wait for 2, then 3. A failed ASSERT here leaves this helper alone, and the
    // test goes on.
    void StartAudio() {
        Pick(form->cmbSource, 0);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    }
    QImage Chart() {
        QPixmap image(form->Chart->size());
        // The cast picks QWidget::render, which the graphics view hides behind a render of its own
        // that paints the scene rather than the widget.
        static_cast<QWidget*>(form->Chart)->render(&image);
        return image.toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(CaptureFormat, TheMenuStartsAtTheDefaultAndDisablesWhatTheDeviceCannotRecord) {
    device->RefuseFormat("", PcmFormat(192000, 2, 16));
    QStringList names;
    for (const QAction* entry : form->captureFormats->Menu()->actions()) names << entry->text();
    EXPECT_EQ(names,
              (QStringList{"8-bit mono, 20,000 Hz", "16-bit stereo, 44,100 Hz", "16-bit stereo, 48,000 Hz",
                           "16-bit stereo, 96,000 Hz", "16-bit stereo, 192,000 Hz"}));
    EXPECT_TRUE(FormatEntry("8-bit mono, 20,000 Hz")->isChecked());
    // The session has one of two rings, by the format: Ring() for 8-bit mono, FrameRing() for
    // 16-bit stereo. The other one is null, so these pointers tell which format the session is
    // built for.
    EXPECT_NE(form->session->Ring(), nullptr) << "the default format's sample ring";
    EXPECT_EQ(form->session->FrameRing(), nullptr);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_FALSE(form->captureFormats->ChannelAction(channel)->isEnabled()) << "one channel is recorded";
        EXPECT_FALSE(form->captureFormats->TriggerAction(channel)->isEnabled());
    }
    // The entries are enabled or disabled for the device as the menu is about to show. No menu is
    // opened here, so the signal is sent by hand, after the refusal was scripted above.
    emit form->captureFormats->Menu()->aboutToShow();
    EXPECT_FALSE(FormatEntry("16-bit stereo, 192,000 Hz")->isEnabled());
    EXPECT_TRUE(FormatEntry("16-bit stereo, 96,000 Hz")->isEnabled());
    EXPECT_TRUE(FormatEntry("8-bit mono, 20,000 Hz")->isEnabled());
}

TEST_F(CaptureFormat, AStereoFormatRecordsTwoTracesWithAColourEach) {
    // Nothing is running yet, so the choice takes effect at once: the rings change over before
    // Start is pressed.
    FormatEntry("16-bit stereo, 48,000 Hz")->trigger();
    EXPECT_EQ(form->session->Ring(), nullptr);
    ASSERT_NE(form->session->FrameRing(), nullptr);
    EXPECT_TRUE(form->captureFormats->ChannelAction(1)->isEnabled());
    StartAudio();
    ASSERT_EQ(device->LastFormat()->nSamplesPerSec, 48000u);
    EXPECT_EQ(device->LastFormat()->nChannels, 2);
    EXPECT_EQ(device->LastFormat()->wBitsPerSample, 16);

    // 100 ms sweeps: 4,800 frames.
    const uint64_t before = form->trace->SweepsHandedOver();
    // Play returns the bytes that found no queued buffer; 0 means that all 19,200 bytes (4,800
    // frames of 4 bytes) were taken.
    ASSERT_EQ(device->Play(StereoBytes(4800, 40.5, -20.25)), 0u);
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() > before; }));
    EXPECT_EQ(form->trace->ChannelCount(), 2);
    EXPECT_EQ(form->trace->SampleRateHz(), 48000.0);
    // Exact comparison is sound here: 40.5 and -20.25 are whole multiples of 1/256, so they
    // survive the way to 16-bit samples and back to float without rounding.
    EXPECT_EQ(form->trace->Channel(0), std::vector<float>(4800, 40.5f));
    EXPECT_EQ(form->trace->Channel(1), std::vector<float>(4800, -20.25f));
    EXPECT_EQ(form->chartBand->Line(), "Ch1   Ch2") << "the band names each trace, in its colour";

    QImage chart = Chart();
    EXPECT_GT(Count(chart, IsRed), 500);
    EXPECT_GT(Count(chart, IsChannel2Blue), 500);
    form->captureFormats->ChannelAction(1)->trigger();  // channel 2 off
    chart = Chart();
    EXPECT_GT(Count(chart, IsRed), 500);
    // Zero also shows that nothing else on the chart passes for channel 2's blue, so the count
    // above came from the trace alone.
    EXPECT_EQ(Count(chart, IsChannel2Blue), 0);
    EXPECT_EQ(form->chartBand->Line(), "Ch1");

    // Channel 2 is shown again first, since the band leaves out a hidden channel; Ctrl+M then adds
    // the measurements to it. A constant level has no period to measure, hence the dashes, and its
    // peak-to-peak is 0.
    form->captureFormats->ChannelAction(1)->trigger();
    QTest::keyClick(form->Chart, Qt::Key_M, Qt::ControlModifier);
    const QString band = form->chartBand->Line();
    EXPECT_TRUE(band.contains("Ch1 Freq: —  Period: —  Pk-pk: 0.000  Min: 40.500  Max: 40.500  Mean: 40.500"))
        << band.toStdString();
    EXPECT_TRUE(band.contains("Ch2 Freq: —  Period: —  Pk-pk: 0.000  Min: -20.250  Max: -20.250"))
        << band.toStdString();
}

TEST_F(CaptureFormat, TheChosenFormatWaitsForTheNextStartAndThenBack) {
    StartAudio();
    FormatEntry("16-bit stereo, 96,000 Hz")->trigger();
    EXPECT_NE(form->session->Ring(), nullptr) << "running: the format applies at the next Start";
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);  // Stop
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);  // Start
    // The Start calls add up over the whole test, so waiting for 2 makes sure that LastFormat()
    // below is the second start's and not the first's.
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 2; }));
    EXPECT_EQ(device->LastFormat()->nSamplesPerSec, 96000u);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);  // Stop
    FormatEntry("8-bit mono, 20,000 Hz")->trigger();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);  // Start
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 3; }));
    EXPECT_EQ(device->LastFormat()->nSamplesPerSec, 20000u);
    EXPECT_EQ(device->LastFormat()->nChannels, 1);
    EXPECT_EQ(device->LastFormat()->wBitsPerSample, 8);
    EXPECT_NE(form->session->Ring(), nullptr);
}

TEST_F(CaptureFormat, FramesTheSoundCardDroppedShowAsLost) {
    FormatEntry("16-bit stereo, 48,000 Hz")->trigger();
    StartAudio();
    EXPECT_EQ(form->chartBand->Text("lost"), "");
    // The 20 queued buffers of 20 ms hold 400 ms; 50 ms more find none and are dropped, counted in frames.
    device->HoldNotifications(true);
    // 450 ms at 48,000 Hz are 21,600 frames, and the buffers take 19,200 of them. The 2,400 left
    // over are 4 bytes each, so Play returns 9,600 bytes while the band counts 2400 frames.
    // Holding the notifications keeps the window from handing buffers back in the meantime.
    EXPECT_EQ(device->Play(StereoBytes(21600, 1, 1)), 2400u * 4);
    device->HoldNotifications(false);
    device->ReleaseHeldNotifications();
    ASSERT_TRUE(WaitUntil([&] { return form->chartBand->Text("lost") == "LOST 2400"; }))
        << form->chartBand->Text("lost").toStdString();
}

TEST_F(CaptureFormat, TheTriggerFollowsTheChosenChannel) {
    FormatEntry("16-bit stereo, 48,000 Hz")->trigger();
    // Channels count from 0 in the code and from 1 in the window: this is the entry for channel 2.
    form->captureFormats->TriggerAction(1)->trigger();
    // Renewed workers keep the choice.
    StartAudio();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    // Acquisition was stopped just before, so this second stereo format applies at once. The
    // painter is asked for through the session anew each time, not kept in a reference across the
    // change.
    FormatEntry("16-bit stereo, 44,100 Hz")->trigger();
    EXPECT_EQ(form->session->Painter().Trigger().channel, 1);
    form->captureFormats->TriggerAction(0)->trigger();
    EXPECT_EQ(form->session->Painter().Trigger().channel, 0);
}

}  // namespace

namespace {

using testing_support::CheckedIn;

TEST_F(CaptureFormat, ApplyTakesEveryFormatAndTheChannelsAndSettingsGivesThemBack) {
    TCaptureFormatMenu& menu = *form->captureFormats;
    for (const TCaptureFormat& format : TCaptureFormatMenu::Formats()) {
        SCOPED_TRACE(TCaptureFormatMenu::NameOf(format).toStdString());
        TCaptureSetup setup;
        setup.format = format;
        // The window is stopped throughout and the device refuses no format, so each Apply must
        // return an empty list and take effect before Settings() is read.
        EXPECT_TRUE(menu.Apply(setup).isEmpty());
        EXPECT_EQ(menu.Settings().format, format);
        EXPECT_EQ(CheckedIn(menu.Menu()), TCaptureFormatMenu::NameOf(format).toStdString());
    }
    // This setup names no format, so the last one applied by the loop stays. It has to be a stereo
    // format, or channel 2 could be neither the trigger nor switched off.
    TCaptureSetup channels;
    channels.triggerChannel = 1;
    channels.channelShown[0] = true;
    channels.channelShown[1] = false;
    EXPECT_TRUE(menu.Apply(channels).isEmpty()) << "two channels are recorded";
    const TCaptureSetup now = menu.Settings();
    EXPECT_EQ(now.triggerChannel, 1);
    EXPECT_EQ(now.channelShown[0], true);
    EXPECT_EQ(now.channelShown[1], false);
    EXPECT_TRUE(menu.TriggerAction(1)->isChecked());
    EXPECT_EQ(form->session->Painter().Trigger().channel, 1) << "the painter is told";
}

TEST_F(CaptureFormat, ApplyRefusesWhatCannotBeChosenNowAndTakesTheRest) {
    TCaptureFormatMenu& menu = *form->captureFormats;
    device->RefuseFormat("", PcmFormat(192000, 2, 16));
    TCaptureSetup setup;
    setup.format = TCaptureFormat{192000, 2, 16};
    setup.triggerChannel = 1;
    setup.channelShown[1] = false;
    const TRefusals refusals = menu.Apply(setup);
    // One refusal brings on the others: with 192,000 Hz refused the window stays at 8-bit mono,
    // where the entries of channel 2 are disabled. The refusals come in the order format, trigger,
    // channel. Channel 1 is not named in the setup and so is not refused.
    ASSERT_EQ(refusals.size(), 3);
    EXPECT_EQ(refusals[0].key, "input.format");
    EXPECT_EQ(refusals[0].why.toStdString(), "the capture device cannot record 16-bit stereo, 192,000 Hz");
    EXPECT_EQ(refusals[1].key, "trigger.channel");
    EXPECT_EQ(refusals[1].why.toStdString(), "\"Trigger on channel 2\" cannot be chosen now");
    EXPECT_EQ(refusals[2].key, "display.channel2");
    EXPECT_EQ(refusals[2].why.toStdString(), "\"Channel 2\" cannot be switched now");
    // A default-built TCaptureFormat is the format the menu starts at, so this says that the
    // refused one changed nothing.
    EXPECT_EQ(menu.Settings().format, TCaptureFormat{});
    EXPECT_EQ(menu.Settings().triggerChannel, 0);
    // While a recording is made the menu is disabled: the format waits, the other entries still apply.
    menu.Menu()->setEnabled(false);
    // Emptied first, or the trigger and channel asked for above would be refused again and the
    // list would hold more than one entry. The device can record 48,000 Hz, so the one refusal
    // comes from the disabled menu.
    setup = {};
    setup.format = TCaptureFormat{48000, 2, 16};
    const TRefusals recording = menu.Apply(setup);
    ASSERT_EQ(recording.size(), 1);
    EXPECT_EQ(recording[0].why.toStdString(), "a recording keeps the format it began with");
    EXPECT_EQ(menu.Settings().format, TCaptureFormat{});
}

}  // namespace
