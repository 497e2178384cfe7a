// The measurement window: layout, initialisation, the choice controls and the rules that enable them.
#include "audio/frmMeasure.h"

#include "audio/AudioGlobals.h"
#include "audio/ReceiverPictures.h"
#include "audio/UpDown.h"
#include "audio/VUMeter.h"
#include "audio/clsMixer.h"
#include "audio/clsPlayer.h"
#include "audio/clsRecorder.h"
#include "audio/clsVolume.h"
#include "core/ErrorGuard.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HelpKey.h"
#include "core/SelectOnFocus.h"
#include "core/Settings.h"
#include "core/clsOptions.h"
#include "library/Codes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vemra {

namespace {

// Settings section from which startFromOptions reads the stored receiver, stimulus and filter
// choices.
const QString kMeasurement = QStringLiteral("Measurement");

// The one window of the program is held in a function-local static. QPointer turns null when the
// widget is destroyed, so instance() then builds a new one. A non-null pointer alone does not make
// the window loaded: loaded() also requires unloaded_ to be false.
QPointer<frmMeasure>& shared()
{
    static QPointer<frmMeasure> window;
    return window;
}

// Sets the object name and returns the same pointer, so a control can be created, named and stored
// in one expression.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Only the two internal codes count as internal; every other stimulus code, including out-of-range
// ones, is treated as external.
bool isInternal(int stimulus) { return stimulus == StimulusInternalMls || stimulus == StimulusInternalSweep; }

} // namespace

// InitMeasure runs only when the window is created here. Later calls return the existing window
// without reading the options again.
frmMeasure* frmMeasure::instance()
{
    if (!shared()) {
        shared() = new frmMeasure;
        shared()->InitMeasure();
    }
    return shared();
}

bool frmMeasure::loaded()
{
    return !shared().isNull() && !shared()->unloaded_;
}

// Does nothing when the window is not loaded. The false argument marks the close as coming from
// code, not from the user.
void frmMeasure::Unload()
{
    if (loaded())
        shared()->requestClose(false);
}

// WA_DeleteOnClose is off, so closing the window keeps the object alive and shared() keeps
// pointing to it.
frmMeasure::frmMeasure(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMeasure"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    createControls();
    InstallHelpKey(this, kHelpContext);
}

frmMeasure::~frmMeasure() = default;

// Rounds to halves by doubling, rounding to an integer and halving: -3.26 becomes -6.52, then -7,
// then -3.5, shown as "-3.5". With the default rounding mode, 0.25 gives 0.5, which rounds to 0.
// The check for zero turns a negative zero (for example from -0.2) into 0.0, so the label never
// shows "-0.0". The decimal symbol comes from the user's locale.
QString frmMeasure::GainText(float level_dB)
{
    const double half = std::nearbyint(2.0 * double(level_dB)) / 2.0;
    return QLocale().toString(half == 0 ? 0.0 : half, 'f', 1);
}

// The length in seconds is 2^order / rate. Order 14 at 48000 Hz gives 16384/48000 = 0.341, shown
// as "   0.34". Order 19 gives 524288/48000 = 10.92, shown as "  10.9". Three spaces before two
// decimals and two spaces before one decimal keep the texts the same width.
QString frmMeasure::LengthText(int order, std::int32_t rate_Hz)
{
    const float t = float(std::ldexp(1.0, order) / double(rate_Hz));
    return t < 10 ? QStringLiteral("   ") + QLocale().toString(double(t), 'f', 2)
                  : QStringLiteral("  ") + QLocale().toString(double(t), 'f', 1);
}

// Only builds the widgets, layouts and connections; it reads no options or settings. It runs in
// the constructor, so every control exists before InitMeasure and UpdateDialog touch them.
void frmMeasure::createControls()
{
    // --- Source: gain, play frame, signal ---
    fraSource_ = named(new QGroupBox(QStringLiteral("Source"), this), "fraSource");
    fraPlayVol_ = named(new QGroupBox(QStringLiteral("Gain"), fraSource_), "fraPlayVol");
    sldPlayVol_ = named(new QSlider(Qt::Vertical, fraPlayVol_), "sldPlayVol");
    sldPlayVol_->setInvertedAppearance(true); // position 0 (the highest gain) at the top
    // A placeholder range; nothing in this file sets the real slider range.
    sldPlayVol_->setRange(0, 1);
    lblVoldB_ = named(new QLabel(fraPlayVol_), "lblVoldB");
    auto* playUnit = named(new QLabel(QStringLiteral("dB"), fraPlayVol_), "lblUnit");
    auto* playVolLayout = new QVBoxLayout(fraPlayVol_);
    playVolLayout->addWidget(sldPlayVol_, 1, Qt::AlignHCenter);
    playVolLayout->addWidget(lblVoldB_, 0, Qt::AlignHCenter);
    playVolLayout->addWidget(playUnit, 0, Qt::AlignHCenter);

    fraPlay_ = named(new QGroupBox(QStringLiteral("MLS"), fraSource_), "fraPlay");
    cmdTest_ = named(new QPushButton(QStringLiteral("&Test"), fraPlay_), "cmdTest");
    lstLength_ = named(new QComboBox(fraPlay_), "lstLength");
    auto* lblPrnLength = named(new QLabel(QStringLiteral("Length [s]"), fraPlay_), "lblPrnLength");
    auto* playLayout = new QVBoxLayout(fraPlay_);
    playLayout->addWidget(lblPrnLength);
    playLayout->addWidget(lstLength_);
    playLayout->addStretch();
    playLayout->addWidget(cmdTest_);

    fraSignal_ = named(new QGroupBox(QStringLiteral("Signal"), fraSource_), "fraSignal");
    auto* lblFilter = named(new QLabel(QStringLiteral("Filter:"), fraSignal_), "lblFilter");
    cmbFilter_ = named(new QComboBox(fraSignal_), "cmbFilter");
    const char* filters[] = {"None", "Pink+Blue", "Female", "Male", "RASTI"};
    // Each item's data is its filter code, equal to its index; filterCode reads the data back.
    for (int code = 0; code < SourceFilterCodeCount; ++code)
        cmbFilter_->addItem(QLatin1String(filters[code]), code);
    optInternal_ = named(new QRadioButton(QStringLiteral("I&nternal"), fraSignal_), "optInternal");
    optExternal_ = named(new QRadioButton(QStringLiteral("E&xternal"), fraSignal_), "optExternal");
    // Internal/External and the four signal buttons sit in separate exclusive groups. Checking a
    // signal therefore never clears the source choice, and the reverse holds too.
    auto* sourceGroup = new QButtonGroup(this);
    sourceGroup->addButton(optInternal_);
    sourceGroup->addButton(optExternal_);
    auto* picture1 = named(new QWidget(fraSignal_), "Picture1");
    optMLS_ = named(new QRadioButton(QStringLiteral("&MLS"), picture1), "optMLS");
    optSweep_ = named(new QRadioButton(QStringLiteral("&Sweep"), picture1), "optSweep");
    optNoise_ = named(new QRadioButton(QStringLiteral("&Noise"), picture1), "optNoise");
    optImpuls_ = named(new QRadioButton(QStringLiteral("Im&pulse"), picture1), "optImpuls");
    auto* signalGroup = new QButtonGroup(this);
    auto* signalLayout = new QVBoxLayout(picture1);
    signalLayout->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* b : {optMLS_, optSweep_, optNoise_, optImpuls_}) {
        signalGroup->addButton(b);
        signalLayout->addWidget(b);
    }
    auto* signalGrid = new QGridLayout(fraSignal_);
    signalGrid->addWidget(lblFilter, 0, 0);
    signalGrid->addWidget(cmbFilter_, 0, 1);
    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->addWidget(optInternal_);
    sourceColumn->addWidget(optExternal_);
    sourceColumn->addStretch();
    signalGrid->addLayout(sourceColumn, 1, 0);
    signalGrid->addWidget(picture1, 1, 1);

    auto* sourceLayout = new QHBoxLayout(fraSource_);
    sourceLayout->addWidget(fraPlayVol_);
    sourceLayout->addWidget(fraPlay_);
    sourceLayout->addWidget(fraSignal_, 1);

    // Selecting an option button, also from code, runs its handler at once.
    auto onSelect = [this](QRadioButton* b, void (frmMeasure::*handler)()) {
        connect(b, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onSelect(optInternal_, &frmMeasure::optInternal_Click);
    onSelect(optExternal_, &frmMeasure::optExternal_Click);
    onSelect(optMLS_, &frmMeasure::optMLS_Click);
    onSelect(optSweep_, &frmMeasure::optSweep_Click);
    onSelect(optNoise_, &frmMeasure::optNoise_Click);
    onSelect(optImpuls_, &frmMeasure::optImpuls_Click);
    // currentIndexChanged also fires while the list is cleared and refilled. FillLengthList blocks
    // it during that time and then applies the choice itself.
    connect(lstLength_, &QComboBox::currentIndexChanged, this, [this] { lstLength_Click(); });
    connect(cmdTest_, &QPushButton::clicked, this, [this] { cmdTest_Click(); });

    // --- Receiver ---
    fraReceiver_ = named(new QGroupBox(QStringLiteral("Receiver"), this), "fraReceiver");
    fraType_ = named(new QGroupBox(QStringLiteral("Type"), fraReceiver_), "fraType");
    typeGroup_ = new QButtonGroup(this);
    auto* typeGrid = new QGridLayout(fraType_);
    // The receiver buttons fill two columns: button i goes to row i/2, column i%2, so button 3
    // sits at row 1, column 1. The group id is the receiver code.
    for (int i = 0; i < kReceiverButtons; ++i) {
        auto* b = new QToolButton(fraType_);
        b->setObjectName(QStringLiteral("cmdType(%1)").arg(i));
        b->setCheckable(true);
        b->setIcon(ReceiverIcon(i));
        b->setIconSize(QSize(kReceiverPictureWidth, kReceiverPictureHeight));
        typeGroup_->addButton(b, i);
        typeGrid->addWidget(b, i / 2, i % 2);
        cmdType_[std::size_t(i)] = b;
        connect(b, &QToolButton::toggled, this, [this, i](bool on) {
            if (on)
                cmdType_Click(i);
        });
    }
    lblPreAvg_ = named(new QLabel(QStringLiteral("Pre-Average:"), fraReceiver_), "lblPreAvg");
    txtAvg_ = named(new QLineEdit(QStringLiteral("1"), fraReceiver_), "txtAvg");
    txtAvg_->setMaximumWidth(60);
    SelectAllOnFocus(txtAvg_);
    // The spinner's bounds of 1 and 1000 are the range that txtAvg_Change clamps the typed count
    // against.
    udPreAvg_ = named(new UpDown(txtAvg_, 1, 1000, fraReceiver_), "udPreAvg");
    // Fires for text set from code too, including the rewrite inside txtAvg_Change. That second
    // call finds the text already normalised and changes nothing.
    connect(txtAvg_, &QLineEdit::textChanged, this, [this] { txtAvg_Change(); });
    auto* avgRow = new QHBoxLayout;
    avgRow->addWidget(lblPreAvg_);
    avgRow->addWidget(txtAvg_);
    avgRow->addWidget(udPreAvg_);
    avgRow->addStretch();
    auto* receiverLayout = new QVBoxLayout(fraReceiver_);
    receiverLayout->addWidget(fraType_);
    receiverLayout->addLayout(avgRow);

    // --- Record: buttons and the two meters with their gain sliders ---
    fraRecord_ = named(new QGroupBox(QStringLiteral("Record"), this), "fraRecord");
    cmdImport_ = named(new QPushButton(QStringLiteral("&Import"), fraRecord_), "cmdImport");
    cmdRecord_ = named(new QPushButton(QStringLiteral("&Start"), fraRecord_), "cmdRecord");
    connect(cmdImport_, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(cmdRecord_, &QPushButton::clicked, this, [this] { cmdRecord_Click(); });
    auto* recordLayout = new QHBoxLayout(fraRecord_);
    auto* recordButtons = new QVBoxLayout;
    recordButtons->addWidget(cmdRecord_);
    recordButtons->addWidget(cmdImport_);
    recordButtons->addStretch();
    recordLayout->addLayout(recordButtons);
    // Both channel frames are built the same way; index 0 is Ch1 and index 1 is Ch2 in every
    // per-channel array.
    for (int c = 0; c < 2; ++c) {
        auto* frame = new QGroupBox(c == 0 ? QStringLiteral("Ch1") : QStringLiteral("Ch2"), fraRecord_);
        frame->setObjectName(c == 0 ? QStringLiteral("fraVU1") : QStringLiteral("fraVU2"));
        auto* slider = new QSlider(Qt::Vertical, frame);
        slider->setObjectName(c == 0 ? QStringLiteral("sldCh1") : QStringLiteral("sldCh2"));
        slider->setInvertedAppearance(true);
        slider->setRange(0, 1);
        auto* label = new QLabel(frame);
        label->setObjectName(c == 0 ? QStringLiteral("lblCh1dB") : QStringLiteral("lblCh2dB"));
        auto* unit = named(new QLabel(QStringLiteral("dB"), frame), "lblUnit");
        auto* meter = new VUMeter(frame);
        meter->setObjectName(c == 0 ? QStringLiteral("shVU1") : QStringLiteral("shVU2"));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(slider, 0, 0, Qt::AlignHCenter);
        grid->addWidget(meter, 0, 1);
        grid->addWidget(label, 1, 0, Qt::AlignHCenter);
        grid->addWidget(unit, 1, 1);
        fraVU_[std::size_t(c)] = frame;
        sldCh_[std::size_t(c)] = slider;
        lblChdB_[std::size_t(c)] = label;
        shVU_[std::size_t(c)] = meter;
        recordLayout->addWidget(frame);
    }
    recordLayout->addStretch();
    connect(sldPlayVol_, &QSlider::valueChanged, this, [this] { sldPlayVol_Change(); });
    connect(sldCh_[0], &QSlider::valueChanged, this, [this] { sldCh1_Change(); });
    connect(sldCh_[1], &QSlider::valueChanged, this, [this] { sldCh2_Change(); });

    cmdClose_ = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    cmdHelp_ = named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    connect(cmdClose_, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

    // --- Status bar: the panels "Cancel", "Progress" and "Status" ---
    auto* stStatus = named(new QFrame(this), "stStatus");
    stStatus->setFrameShape(QFrame::StyledPanel);
    // The Cancel panel starts disabled and never takes keyboard focus. A click on it reaches
    // stStatus_PanelClick with the key "Cancel".
    pnlCancel_ = named(new QPushButton(stStatus), "Cancel");
    pnlCancel_->setFlat(true);
    pnlCancel_->setEnabled(false);
    pnlCancel_->setFixedWidth(70);
    pnlCancel_->setFocusPolicy(Qt::NoFocus);
    prgProgress_ = named(new QProgressBar(stStatus), "prgProgress");
    prgProgress_->setRange(0, 100);
    prgProgress_->setValue(0);
    prgProgress_->setTextVisible(false);
    lblStatus_ = named(new QLabel(QStringLiteral("Ready"), stStatus), "Status");
    connect(pnlCancel_, &QPushButton::clicked, this, [this] { stStatus_PanelClick(QStringLiteral("Cancel")); });
    auto* statusLayout = new QHBoxLayout(stStatus);
    statusLayout->setContentsMargins(2, 1, 2, 1);
    statusLayout->addWidget(pnlCancel_);
    statusLayout->addWidget(prgProgress_, 1);
    statusLayout->addWidget(lblStatus_, 2);

    // The timer is only configured here with a 200 ms interval; it is not started.
    tmrProgress_ = new QTimer(this);
    tmrProgress_->setInterval(200);
    connect(tmrProgress_, &QTimer::timeout, this, [this] { tmrProgress_Timer(); });

    auto* top = new QHBoxLayout;
    top->addWidget(fraSource_, 3);
    top->addWidget(fraReceiver_, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fraRecord_, 1);
    auto* sideButtons = new QVBoxLayout;
    sideButtons->addStretch();
    sideButtons->addWidget(cmdClose_);
    sideButtons->addWidget(cmdHelp_);
    bottom->addLayout(sideButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom, 1);
    layout->addWidget(stStatus);
}

// --- initialisation ---

void frmMeasure::InitMeasure()
{
    // The connections are made once for each window object, because InitMeasure runs only from
    // instance(). restart calls startFromOptions directly, so a restart never duplicates these
    // connections. Each connection is made only when its object exists.
    guarded("InitMeasure", [&] {
        if (Player)
            connect(Player, &clsPlayer::PlayerBusy, this, &frmMeasure::mPlayer_PlayerBusy);
        if (Recorder)
            connect(Recorder, &clsRecorder::VUUpdate, this, &frmMeasure::mRecorder_VUUpdate);
        if (Options)
            connect(Options, &clsOptions::SettingChanged, this, &frmMeasure::mOptions_SettingChanged);
    });
    startFromOptions();
}

// The order of steps matters. receiver_ is set before its button is checked, so cmdType_Click sees
// the same index and returns at once. Each setChecked on an option button runs its handler, which
// recomputes stimulus_ and calls UpdateDialog. The final UpdateDialog then applies the rules to
// the complete state.
void frmMeasure::startFromOptions()
{
    guarded("InitMeasure", [&] {
        setWindowTitle(QStringLiteral("Vemra - Measurement")
                       + (Options && Options->UseCal() ? QString() : QStringLiteral(" (not calibrated)")));
        initRate_ = Player ? Player->PlayFreq() : 0;

        // Stored choices that are out of range fall back to their defaults.
        receiver_ = std::int16_t(ReadInteger(kMeasurement, QStringLiteral("Receiver"), ReceiverOmni, ReceiverOmniOmniProbe).value_or(ReceiverOmni));
        if (Recorder)
            Recorder->setChannels(twoInputs(receiver_) ? 2 : 1);
        // receiver_ is always within 0..ReceiverOmniOmniProbe here, because ReadInteger's range
        // check keeps the index valid for cmdType_.
        cmdType_[std::size_t(receiver_)]->setChecked(true);
        // The count comes from the recorder, or 1 without one. textChanged then runs txtAvg_Change
        // to clamp it.
        txtAvg_->setText(QString::number(Recorder ? Recorder->PreAvgCnt() : 1));
        const auto stored = std::int16_t(ReadInteger(kMeasurement, QStringLiteral("Stimulus"), StimulusInternalMls,
                                                     StimulusExternalSweep)
                                             .value_or(StimulusInternalMls));
        stimulus_ = stored;
        optInternal_->setChecked(isInternal(stored));
        optExternal_->setChecked(!isInternal(stored));
        optMLS_->setChecked(stored == StimulusInternalMls || stored == StimulusExternalMls);
        optMLS_->setEnabled(true);
        optSweep_->setChecked(stored == StimulusInternalSweep || stored == StimulusExternalSweep);
        optSweep_->setEnabled(true);
        optNoise_->setChecked(stored == StimulusExternalNoise);
        // Noise and impulse can only be chosen with an external stimulus.
        optNoise_->setEnabled(optExternal_->isChecked());
        optImpuls_->setChecked(stored == StimulusExternalImpulse);
        optImpuls_->setEnabled(optExternal_->isChecked());
        cmbFilter_->setCurrentIndex(
            int(ReadInteger(kMeasurement, QStringLiteral("Filter"), 0, SourceFilterCodeCount - 1).value_or(0)));
        ResetVU();
        // Without full duplex, the program cannot play an internal stimulus while recording.
        // Internal is disabled and External is forced, which runs optExternal_Click.
        const bool fullDuplex = Mixer && Mixer->FullDuplex();
        optInternal_->setEnabled(fullDuplex);
        if (!fullDuplex)
            optExternal_->setChecked(true);
        // Gains are set up only when a calibration is in use and a mixer exists.
        if (Options && Options->UseCal() && Mixer) {
            Mixer->SetControls();
            SetUpGains();
        }
        // The list is filled after the player's rate is known, because each item's text depends on
        // that rate.
        FillLengthList();
        // A non-zero return from StartRecorder is an error code, which is passed to HandleError.
        if (Recorder)
            if (const std::int16_t rc = Recorder->StartRecorder())
                HandleError(rc);
        UpdateDialog();
    });
}

// Each item's data is its order, from the player's MinLength to its MaxLength. When the player's
// Length is not among them, the first item is chosen, and lstLength_Click then sets the player to
// MinLength. The blocker stops each addItem from setting the player's length along the way.
void frmMeasure::FillLengthList()
{
    if (!Player)
        return;
    const QSignalBlocker quiet(lstLength_);
    lstLength_->clear();
    int selected = -1;
    for (int n = Player->MinLength(); n <= Player->MaxLength(); ++n) {
        lstLength_->addItem(LengthText(n, Player->PlayFreq()), n);
        if (n == Player->Length())
            selected = lstLength_->count() - 1;
    }
    lstLength_->setCurrentIndex(selected < 0 ? 0 : selected);
    lstLength_Click();
}

// --- choices ---

void frmMeasure::cmdType_Click(int index)
{
    // Re-checking the current receiver from code changes nothing, and UpdateDialog is not run
    // again.
    if (index == receiver_)
        return;
    guarded("frmMeasure::cmdType_Click", [&] {
        setCursor(Qt::WaitCursor);
        receiver_ = std::int16_t(index);
        UpdateDialog();
        unsetCursor();
    });
}

// For an internal stimulus only sweep or MLS are possible, so a checked Noise or Impulse falls
// back to MLS. For an external one the order is noise, impulse, sweep, then MLS.
std::int16_t frmMeasure::stimulusFromButtons() const
{
    if (optInternal_->isChecked())
        return optSweep_->isChecked() ? StimulusInternalSweep : StimulusInternalMls;
    if (optNoise_->isChecked())
        return StimulusExternalNoise;
    if (optImpuls_->isChecked())
        return StimulusExternalImpulse;
    return optSweep_->isChecked() ? StimulusExternalSweep : StimulusExternalMls;
}

void frmMeasure::optInternal_Click()
{
    optNoise_->setEnabled(false);
    optImpuls_->setEnabled(false);
    // Checking MLS runs optMLS_Click, and with it UpdateDialog, before this handler continues. The
    // stimulus is then worked out again from the buttons.
    if (optNoise_->isChecked() || optImpuls_->isChecked())
        optMLS_->setChecked(true);
    stimulus_ = stimulusFromButtons();
    UpdateDialog();
}

void frmMeasure::optExternal_Click()
{
    // A stimulus that the program is playing outside a measurement sequence is stopped before
    // switching to External.
    if (busy_ && sequenceDepth_ == 0)
        StopPlay();
    optNoise_->setEnabled(true);
    optImpuls_->setEnabled(true);
    stimulus_ = stimulusFromButtons();
    UpdateDialog();
}

void frmMeasure::optMLS_Click()
{
    stimulus_ = optInternal_->isChecked() ? StimulusInternalMls : StimulusExternalMls;
    UpdateDialog();
}

void frmMeasure::optSweep_Click()
{
    stimulus_ = optInternal_->isChecked() ? StimulusInternalSweep : StimulusExternalSweep;
    UpdateDialog();
}

void frmMeasure::optNoise_Click()
{
    stimulus_ = StimulusExternalNoise;
    UpdateDialog();
}

void frmMeasure::optImpuls_Click()
{
    stimulus_ = StimulusExternalImpulse;
    UpdateDialog();
}

void frmMeasure::lstLength_Click()
{
    // An empty list (index -1) leaves the player's length unchanged.
    if (Player && lstLength_->currentIndex() >= 0)
        Player->setLength(std::int16_t(lstLength_->currentData().toInt()));
}

std::int16_t frmMeasure::filterCode() const
{
    // SourceFilterNone is used when no filter is selected.
    return std::int16_t(cmbFilter_->currentIndex() >= 0 ? cmbFilter_->currentData().toInt() : SourceFilterNone);
}

// Examples: "2.6" rounds to 3; "0" becomes 1; "5000" keeps the spinner's current value; text that
// does not parse keeps the recorder's count, or 1 without a recorder. The result goes to the
// recorder and the spinner, and it replaces the text, so an emptied box shows the count again at
// once.
void frmMeasure::txtAvg_Change()
{
    guarded("txtAvg_Change", [&] {
        const std::optional<double> typed = ParseNumber(txtAvg_->text().trimmed());
        int n = Recorder ? Recorder->PreAvgCnt() : 1;
        if (typed) {
            const double whole = std::nearbyint(*typed);
            if (whole < udPreAvg_->minimum())
                n = 1;
            else if (whole > udPreAvg_->maximum())
                n = udPreAvg_->value();
            else
                n = int(whole);
        }
        if (Recorder)
            Recorder->setPreAvgCnt(std::int16_t(n));
        udPreAvg_->setValue(n);
        const QString text = QString::number(n);
        if (txtAvg_->text() != text)
            txtAvg_->setText(text);
    });
}

void frmMeasure::setImportAllowed()
{
    // Import is offered only when no stimulus is playing and no measurement sequence runs.
    cmdImport_->setEnabled(!busy_ && sequenceDepth_ == 0);
}

void frmMeasure::mOptions_SettingChanged()
{
    // The continuous input and the length list were made for the rate in force when the window started.
    if (standingAside_ == 0 && Player && Player->PlayFreq() != initRate_) {
        standAside();
        carryOn();
    }
}

// The window is captured only if it is loaded. A QPointer lets the destructor skip carryOn if the
// window was destroyed in the meantime.
frmMeasure::OptionsChange::OptionsChange() : window_(loaded() ? shared().data() : nullptr)
{
    if (window_)
        window_->standAside();
}

frmMeasure::OptionsChange::~OptionsChange()
{
    if (window_)
        window_->carryOn();
}

void frmMeasure::standAside()
{
    // Calls nest: each one increments the counter and either raises the abort flag or stops what
    // runs.
    ++standingAside_;
    if (sequenceDepth_ > 0)
        mAbortMeasurement = true; // it would go on with gains and a rate no longer in force
    else
        QueryUnload();
}

void frmMeasure::carryOn()
{
    // Only the last OptionsChange to end continues, and a window that is closing never starts
    // again.
    if (--standingAside_ > 0 || closing_)
        return;
    // A measurement that was cancelled is still unwinding: the window starts again when it has ended.
    restartPending_ = sequenceDepth_ > 0;
    if (!restartPending_)
        restart();
}

// The choices are saved before startFromOptions runs, because it reads receiver, stimulus and
// filter back from the settings. This keeps the user's choices across the restart.
void frmMeasure::restart()
{
    QueryUnload();
    saveChoices();
    startFromOptions();
}

// --- the enabling rules ---

void frmMeasure::UpdateDialog()
{
    // Each stage runs in its own guarded call under the same name.
    const auto step = [](const auto& body) { guarded("Measure::UpdateDialog", body); };
    step([&] {
        // Both icons return to their normal form here; the noise branch below swaps them for the
        // second form.
        cmdType_[ReceiverOmni]->setIcon(ReceiverIcon(ReceiverOmni));
        cmdType_[ReceiverOmniFig8Switched]->setIcon(ReceiverIcon(ReceiverOmniFig8Switched));
    });
    step([&] {
        // The meters are switched off and cleared before the rules are applied. Only the record
        // stage turns them on again, and only when its conditions hold.
        if (Recorder)
            Recorder->setVUEnabled(false);
        ResetVU();
    });
    const int s = stimulus_;
    // With an unknown stimulus the meters stay off and no control is changed.
    if (s < StimulusInternalMls || s > StimulusExternalSweep)
        return;
    const bool fd = Mixer && Mixer->FullDuplex();
    const bool internal = isInternal(s);
    const bool noise = s == StimulusExternalNoise;
    const bool impulse = s == StimulusExternalImpulse;
    const int maxChannels = Recorder ? Recorder->MaxChannels() : 1;
    const bool useCal = Options && Options->UseCal();

    step([&] {
        // Receiver and pre-average.
        for (int i = 0; i < kReceiverButtons; ++i)
            cmdType_[std::size_t(i)]->setEnabled(receiverAllowed(i, noise, maxChannels));
        if (noise) {
            if (twoInputs(receiver_))
                cmdType_[ReceiverOmni]->setChecked(true); // its handler changes the receiver and runs this again first
            cmdType_[ReceiverOmni]->setIcon(ReceiverIcon(ReceiverOmni, true));
            cmdType_[ReceiverOmniFig8Switched]->setIcon(ReceiverIcon(ReceiverOmniFig8Switched, true));
        }
        // Noise and impulse records are taken once; the others average the periods.
        const bool averages = !noise && !impulse;
        // The pre-average controls are shown only for averaging stimuli, and not for an internal
        // stimulus without full duplex.
        const bool shown = averages && (internal ? fd : true);
        txtAvg_->setVisible(shown);
        lblPreAvg_->setVisible(shown);
        udPreAvg_->setVisible(shown);
        // The text is clamped first, so the count read below is already a valid whole number.
        if (averages)
            txtAvg_Change();
        if (Recorder)
            Recorder->setPreAvgCnt(averages ? std::int16_t(txtAvg_->text().toInt()) : std::int16_t(1));
    });
    step([&] {
        // Buttons, frames, channels, meters and gains.
        cmdImport_->setVisible(!internal);
        setImportAllowed();
        cmdTest_->setVisible(internal);
        fraPlay_->setTitle(s == StimulusInternalMls ? QStringLiteral("MLS")
                           : s == StimulusInternalSweep ? QStringLiteral("Sweep")
                                                        : QStringLiteral("Capture"));
        // An internal stimulus without full duplex disables the receiver, record and first meter
        // frames. With an external stimulus they are always enabled.
        const bool framesOn = internal ? fd : true;
        for (QWidget* w : {static_cast<QWidget*>(fraType_), static_cast<QWidget*>(fraReceiver_),
                           static_cast<QWidget*>(fraRecord_), static_cast<QWidget*>(fraVU_[0])})
            w->setEnabled(framesOn);
        fraVU_[0]->setVisible(framesOn);
        // Noise always records two channels, whatever the receiver.
        const bool twoChannels = noise || twoInputs(receiver_);
        const bool secondShown = twoChannels && (internal ? fd : true);
        fraVU_[1]->setEnabled(secondShown);
        fraVU_[1]->setVisible(secondShown);
        if (Recorder)
            Recorder->setChannels(twoChannels ? 2 : 1);
        // Not while the window waits to start again at new options: the input still runs at the old rate, and the
        // meters asked at the new one were refused (152) while a cancelled measurement unwound.
        if (Recorder && (!internal || fd) && !restartAwaited())
            Recorder->setVUEnabled(true);
        // The play gain can be used only for an internal stimulus with a calibration, when Pm and
        // Ps exist and together have at least one step.
        const bool playGain = internal && useCal && Pm && Ps && Pm->Steps() + Ps->Steps() > 0;
        fraPlayVol_->setEnabled(playGain);
        sldPlayVol_->setEnabled(playGain);
        lblVoldB_->setVisible(playGain);
        const bool recordGain = useCal && Rm && Rs && Rm->Steps() + Rs->Steps() > 0;
        for (int c = 0; c < 2; ++c) {
            sldCh_[std::size_t(c)]->setEnabled(recordGain);
            lblChdB_[std::size_t(c)]->setVisible(recordGain);
        }
    });
    // Focus goes to Start after every update.
    cmdRecord_->setFocus();
}

void frmMeasure::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The meters are cleared each time the window becomes the active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ResetVU();
}

} // namespace vemra
