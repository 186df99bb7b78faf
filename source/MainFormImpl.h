// The main window: the controls, the chart, the sample ring that joins the sources to the painter, and the
// three worker threads, which live from FormCreate to FormDestroy.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Constants.h"
#include "platform/SyncObjects.h"

QT_BEGIN_NAMESPACE
class QChartView;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QSlider;
class QValueAxis;
QT_END_NAMESPACE

class TGeneratorThread;
class TPainterThread;
class TWaveInThread;

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window's components.
    QPushButton* btnStartStop;
    QChartView* Chart;
    QComboBox* cmbSource;
    QComboBox* cmbHorizResolution;
    QWidget* pnlControls;
    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cmbTriggerType;
    QSlider* tkbTriggerLevel;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* lblTriggerLevel;
    QPushButton* bntSaveBMP;
    QFileDialog* savDialog = nullptr;  // made when first needed (see CreateSaveDialog)
    QLabel* Label5;
    QComboBox* cmbVertResolution;

    // Its event handlers, bound to the user's actions only: choosing an entry from code runs none of them.
    void FormCreate();
    void FormDestroy();
    void btnStartStopClick();
    void cmbSourceChange();
    void cmbHorizResolutionChange();
    void cmbTriggerTypeChange();
    void tkbTriggerLevelChange();
    void bntSaveBMPClick();
    void cmbVertResolutionChange();

    QValueAxis* LeftAxis() const;
    QValueAxis* BottomAxis() const;

    // Its own fields.
    std::unique_ptr<TWaveInThread> waveInThread;
    std::unique_ptr<TPainterThread> painterThread;
    std::unique_ptr<TGeneratorThread> generatorThread;
    bool running = false;
    // The sample ring: the sources put into it (SampleRing.h), the painter takes from it.
    std::array<int8_t, SAMPLE_BUFFER_SIZE> sampleBuffer{};
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    std::unique_ptr<platform::Semaphore> semFree;
    std::unique_ptr<platform::Semaphore> semFilled;
    // Held by a source for each put, so that a stopping source and a starting one never put at once.
    std::mutex producerTurn;

  private:
    void CreateComponents();
    void CreateChart();
    void CreateSaveDialog();
    void BindHandlers();
};

// Sets an axis' range and spaces its ticks at a round step, so that the labels stay readable at every range.
void SetAxisRange(QValueAxis* axis, double minimum, double maximum);

// Draws the chart view at its size on screen, on white, and writes it to `fileName` as a Windows bitmap
// whatever the name's extension, whole or not at all (SaveBitmapFile). Raises "Cannot create file <name>" or
// "Stream write error".
void SaveChartToBitmapFile(QChartView* chart, const QString& fileName);
