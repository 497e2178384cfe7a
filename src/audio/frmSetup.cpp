/*
 * Lets the user view and edit the measurement and sound-card options held by Options in a modal
 * dialog. The constructor builds the controls and a table of Box entries that ties each numeric
 * text box to its getter, display pattern, allowed range and the button that Enter moves focus to.
 * FillControls copies the stored options into the controls, and does so again whenever Options
 * signals a change outside a save. Leaving a box validates it, reverting or flagging bad input and
 * disabling OK. OK parses every box again, writes each option and flushes the settings. The rate
 * buttons and the calibration choice exclude each other.
 */
#include "audio/frmSetup.h"

#include "audio/AudioGlobals.h"
#include "audio/SoundSysNames.h"
#include "audio/clsMixer.h"
#include "audio/clsPlayer.h"
#include "audio/frmMeasure.h"
#include "core/ErrorGuard.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HelpKey.h"
#include "core/MessageTexts.h"
#include "core/NumberFormat.h"
#include "core/Settings.h"
#include "core/UiServices.h"
#include "core/clsOptions.h"
#include "library/Messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace vemra {
namespace {

// Help context used both by InstallHelpKey and by the Help button.
constexpr int kHelpContext = 4;

} // namespace

frmSetup::frmSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Options"));
    InstallHelpKey(this, kHelpContext);
    setModal(true);

    auto* fraMeasure = new QGroupBox(QStringLiteral("Measurement"), this);
    fraMeasure->setObjectName(QStringLiteral("fraMeasure"));
    auto* measureGrid = new QGridLayout(fraMeasure);
    // Puts a caption, a narrow text box and a unit label on one grid row. It routes the box's
    // events through eventFilter, where selection, validation and Enter are handled, and returns
    // the box so the caller can keep it.
    auto addBox = [&](QGridLayout* grid, int row, const char* name, const char* caption, const char* unit) {
        auto* edit = new QLineEdit(grid->parentWidget());
        edit->setObjectName(QLatin1String(name));
        edit->setMaximumWidth(80);
        edit->installEventFilter(this);
        grid->addWidget(new QLabel(QString::fromUtf8(caption), grid->parentWidget()), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(unit), grid->parentWidget()), row, 2);
        return edit;
    };
    txtTemperature_ = addBox(measureGrid, 0, "txtTemperature", "Temperature:", "°C");
    txtDist_ = addBox(measureGrid, 1, "txtDist", "Minimum Source-Receiver distance:", "m");
    txtProbe_ = addBox(measureGrid, 2, "txtProbe", "Probe seperation:", "mm");
    measureGrid->addWidget(new QLabel(QStringLiteral("Close file on save:"), fraMeasure), 3, 0);
    auto* closeRow = new QHBoxLayout;
    auto* closeGroup = new QButtonGroup(this);
    // FillControls selects a button by using CloseOnSave's value as an index, so this order must
    // match that option's values 0, 1 and 2.
    const char* closeCaptions[] = {"&Always", "N&ever", "A&sk"};
    for (int i = 0; i < 3; ++i) {
        optClose_[std::size_t(i)] = new QRadioButton(QLatin1String(closeCaptions[i]), fraMeasure);
        optClose_[std::size_t(i)]->setObjectName(QStringLiteral("optClose(%1)").arg(i));
        closeGroup->addButton(optClose_[std::size_t(i)], i);
        closeRow->addWidget(optClose_[std::size_t(i)]);
    }
    measureGrid->addLayout(closeRow, 3, 1, 1, 2);
    chkReuse_ = new QCheckBox(QStringLiteral("Reuse open  windows"), fraMeasure);
    chkReuse_->setObjectName(QStringLiteral("chkReuse"));
    measureGrid->addWidget(chkReuse_, 4, 0, 1, 3);

    auto* fraCard = new QGroupBox(QStringLiteral("SoundCard"), this);
    fraCard->setObjectName(QStringLiteral("fraCard"));
    auto* cardGrid = new QGridLayout(fraCard);
    auto* lblFs = new QLabel(QStringLiteral("Sample frequency:"), fraCard);
    lblFs->setObjectName(QStringLiteral("lblFs"));
    cardGrid->addWidget(lblFs, 0, 0);
    auto* rateGroup = new QButtonGroup(this);
    // Index i here, in optFs_ and in kSampleRates must agree, because FillControls, optFs_Click
    // and cmdOK_Click all map a button to its rate by that index.
    const char* rateNames[] = {"optFs22", "optFs44", "optFs48", "optFs96"};
    auto* rateColumn = new QVBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QStringLiteral("%1 Hz").arg(clsOptions::kSampleRates[std::size_t(i)]), fraCard);
        b->setObjectName(QLatin1String(rateNames[i]));
        rateGroup->addButton(b, i);
        rateColumn->addWidget(b);
        optFs_[std::size_t(i)] = b;
        // Only the user's click asks about recalibrating, not a choice made from code.
        connect(b, &QRadioButton::clicked, this, [this, i] { optFs_Click(i); });
    }
    cardGrid->addLayout(rateColumn, 0, 1, 1, 2);
    chkUseCal_ = new QCheckBox(QStringLiteral("&Use soundcard calibration"), fraCard);
    chkUseCal_->setObjectName(QStringLiteral("chkUseCal"));
    connect(chkUseCal_, &QCheckBox::clicked, this, [this] { chkUseCal_Click(); });
    cardGrid->addWidget(chkUseCal_, 1, 0, 1, 3);
    cmbCalibration_ = new QComboBox(fraCard);
    cmbCalibration_->setObjectName(QStringLiteral("cmbCalibration"));
    cmbCalibration_->setMinimumContentsLength(24);
    cardGrid->addWidget(cmbCalibration_, 2, 0, 1, 3);
    txtDelay_ = addBox(cardGrid, 3, "txtDelay", "System delay:", "samples");
    const clsOptions::Range delayRange = clsOptions::kAudioDelayRange;
    // States the same range that Validate enforces for txtDelay_. The label stays hidden until
    // Validate meets a number outside that range.
    lblDelayRange_ = new QLabel(QStringLiteral("The system delay must lie between %1 and %2 samples.")
                                    .arg(FormatNumber(delayRange.minimum, QStringLiteral("0")),
                                         FormatNumber(delayRange.maximum, QStringLiteral("0"))),
                                fraCard);
    lblDelayRange_->setObjectName(QStringLiteral("lblDelayRange"));
    lblDelayRange_->setWordWrap(true);
    lblDelayRange_->hide();
    cardGrid->addWidget(lblDelayRange_, 4, 0, 1, 3);

    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdHelp_ = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    for (QPushButton* b : {cmdOK_, cmdCancel_, cmdHelp_})
        b->setAutoDefault(false); // Enter belongs to the text boxes
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

    // The ranges the options load again: a value the dialog stores is never lost at the next start.
    using O = clsOptions;
    // Enter in the probe box moves focus to Cancel and in every other box to OK. Either way focus
    // leaves the box, so the box is validated.
    boxes_ = {Box{txtTemperature_, &O::Temperature, QStringLiteral("0.0"), O::kTemperatureRange, cmdOK_},
              Box{txtDist_, &O::MinSRDist, QStringLiteral("0.0"), O::kMinSRDistRange, cmdOK_},
              Box{txtProbe_, &O::ProbeDist, QStringLiteral("0.00"), O::kProbeDistRange, cmdCancel_},
              Box{txtDelay_, &O::AudioDelay, QStringLiteral("0"), O::kAudioDelayRange, cmdOK_}};

    auto* frames = new QHBoxLayout;
    frames->addWidget(fraMeasure);
    frames->addWidget(fraCard);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelp_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(buttons);

    // The connection is made before the first fill, so a change made elsewhere while the dialog is
    // open refreshes the controls.
    guarded("Setup - Load", [&] {
        if (Options)
            connect(Options, &clsOptions::SettingChanged, this, &frmSetup::mOptions_SettingChanged);
        FillControls();
    });
}

const frmSetup::Box* frmSetup::boxOf(const QObject* widget) const
{
    // Linear search over the boxes. Any other widget yields nullptr, so eventFilter passes its
    // events on untouched.
    for (const Box& b : boxes_)
        if (b.edit == widget)
            return &b;
    return nullptr;
}

QString frmSetup::stored(const Box& box) const
{
    // Reads the option through the Box's member getter and formats it with the box's pattern.
    // Without Options every box shows 0 in that pattern.
    return FormatNumber(Options ? double((Options->*box.get)()) : 0.0, box.pattern);
}

void frmSetup::FillControls()
{
    if (!Options)
        return;
    // All four edits are in boxes_, so boxOf never yields nullptr here.
    for (QLineEdit* edit : {txtDist_, txtDelay_, txtProbe_, txtTemperature_})
        edit->setText(stored(*boxOf(edit)));
    // Stored values are in range, so a range warning left from earlier editing no longer applies.
    lblDelayRange_->hide();
    const int close = Options->CloseOnSave();
    // A stored value outside 0..2 shows as Ask.
    optClose_[std::size_t(close >= 0 && close <= 2 ? close : 2)]->setChecked(true);
    // Only the first three rates are compared. A stored frequency that matches none of them
    // selects the fourth button.
    int rate = 3;
    for (int i = 0; i < 3; ++i)
        if (Options->SampleFrequency() == clsOptions::kSampleRates[std::size_t(i)])
            rate = i;
    optFs_[std::size_t(rate)]->setChecked(true);
    chkReuse_->setChecked(Options->ReuseWindows());

    const QStringList keys = SettingKeys(kSoundSysSection);
    // The list is rebuilt only when the section has keys; otherwise it keeps whatever it already
    // holds.
    if (!keys.isEmpty()) {
        cmbCalibration_->clear();
        for (const QString& key : keys) {
            bool numeric = false;
            key.toDouble(&numeric);
            // For a numeric key the shown name is that setting's value; for any other key the name
            // is the key itself.
            const QString shown = numeric ? GetSetting(kSoundSysSection, key) : key;
            cmbCalibration_->addItem(shown);
            // The entry equal to the stored calibration becomes current. If several entries match,
            // the last one wins.
            if (shown == Options->Calibration())
                cmbCalibration_->setCurrentIndex(cmbCalibration_->count() - 1);
        }
    }
    // When nothing matches, the first entry is selected, so a non-empty list always gives OK a
    // current text to store.
    if (cmbCalibration_->currentIndex() < 0 && cmbCalibration_->count() > 0)
        cmbCalibration_->setCurrentIndex(0);
    const bool listed = cmbCalibration_->count() > 0;
    chkUseCal_->setEnabled(listed);
    // Calibration counts as in use only when there is something to choose. While it is in use, the
    // rate buttons are disabled, the same exclusion that chkUseCal_Click keeps.
    const bool inUse = Options->UseCal() && listed;
    chkUseCal_->setChecked(inUse);
    cmbCalibration_->setEnabled(inUse);
    for (QRadioButton* b : optFs_)
        b->setEnabled(!inUse);
}

void frmSetup::chkUseCal_Click()
{
    // With an empty list the click is undone and nothing else changes.
    if (cmbCalibration_->count() == 0) {
        chkUseCal_->setChecked(false);
        return;
    }
    const bool on = chkUseCal_->isChecked();
    cmbCalibration_->setEnabled(on);
    for (QRadioButton* b : optFs_)
        b->setEnabled(!on);
}

void frmSetup::optFs_Click(int index)
{
    // The notice appears only for a rate that differs from the player's current one. Without a
    // player, nothing is shown.
    if (Player && Player->PlayFreq() != clsOptions::kSampleRates[std::size_t(index)]) {
        MessageRequest r;
        r.text = MessageText(msg::RateChangeRecalibrate);
        r.title = QStringLiteral("Options");
        r.icon = MsgIcon::Information;
        r.buttons = MsgButtons::OK;
        r.parent = this;
        UiServices::get().messageBox(r);
    }
}

bool frmSetup::Validate(const Box& box)
{
    // Parses within the box's range. An empty optional means the text is not a number or lies out
    // of range.
    const std::optional<double> value = ParseNumber(box.edit->text(), box.range.minimum, box.range.maximum);
    if (box.edit == txtDelay_)
        lblDelayRange_->setVisible(!value && ParseNumber(box.edit->text()));
    if (value) {
        // OK comes back only when no delay warning remains, so a good value in another box cannot
        // unlock OK while txtDelay_ is out of range.
        cmdOK_->setEnabled(lblDelayRange_->isHidden());
        // Rewrites the accepted value in the box's pattern.
        box.edit->setText(FormatNumber(*value, box.pattern));
        return true;
    }
    // Bad text returns to the stored value. The exception is an out-of-range delay, which stays
    // beside its warning for the user to correct.
    if (lblDelayRange_->isHidden() || box.edit != txtDelay_)
        box.edit->setText(stored(box));
    cmdOK_->setEnabled(false);
    QApplication::beep();
    return false;
}

bool frmSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (const Box* box = boxOf(watched)) {
        switch (event->type()) {
        case QEvent::FocusIn:
            box->edit->selectAll();
            break;
        case QEvent::FocusOut:
            Validate(*box);
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // OK is enabled provisionally unless a delay warning blocks it. Moving focus next
                // fires FocusOut, and its Validate then settles OK from this box's text.
                cmdOK_->setEnabled(lblDelayRange_->isHidden() || box->edit == txtDelay_);
                box->enterGoesTo->setFocus(); // leaving the box checks it
                // Consumes the key so the dialog never receives it.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSetup::mOptions_SettingChanged()
{
    // While OK writes the options, each setter may signal a change. Refilling then would overwrite
    // boxes not yet taken with the old stored values.
    if (!saving_)
        FillControls();
}

void frmSetup::cmdOK_Click()
{
    if (!Options)
        return;
    saving_ = true;
    {
        // Every option that changed saves the settings; the user hears once if the file cannot be written, and OK
        // writes whatever an earlier failed write left pending.
        const SettingsSaveEvent save;
        // A box still holding what it would refuse is not taken: the option keeps its value.
        const auto take = [&](QLineEdit* edit, void (clsOptions::*set)(float)) {
            guarded("Setup_OK", [&] {
                const Box& box = *boxOf(edit);
                // Each box is parsed again against its range here rather than relying on earlier
                // validation.
                const std::optional<double> value = ParseNumber(edit->text(), box.range.minimum, box.range.maximum);
                // The throw ends only this box's guarded call, so the remaining options are still
                // written.
                if (!value)
                    throw VemraError(13, QStringLiteral("Type mismatch"));
                (Options->*set)(float(*value));
            });
        };
        // Same mapping as FillControls: the fourth rate, unless one of the first three buttons is
        // checked.
        std::int32_t rate = clsOptions::kSampleRates[3];
        for (int i = 0; i < 3; ++i)
            if (optFs_[std::size_t(i)]->isChecked())
                rate = clsOptions::kSampleRates[std::size_t(i)];
        // Calibration is applied when it is on now or was on before, so switching it off also
        // reaches the mixer.
        const bool calibrationInvolved = chkUseCal_->isChecked() || Options->UseCal();
        // An open measurement window follows a new rate or calibration in place; the other options leave what it
        // plays and hears alone.
        std::optional<frmMeasure::OptionsChange> measuring;
        // The change object exists only for a new rate or a calibration change. It lives until the
        // end of this block, after every setter and the flush, and is destroyed before save
        // because it is declared after it.
        if (calibrationInvolved || rate != Options->SampleFrequency())
            measuring.emplace();
        take(txtDist_, &clsOptions::setMinSRDist);
        take(txtDelay_, &clsOptions::setAudioDelay);
        take(txtProbe_, &clsOptions::setProbeDist);
        take(txtTemperature_, &clsOptions::setTemperature);
        Options->setCloseOnSave(optClose_[0]->isChecked() ? CloseAlways : optClose_[1]->isChecked() ? CloseNever : CloseAsk);
        Options->setSampleFrequency(rate);
        Options->setReuseWindows(chkReuse_->isChecked());
        if (calibrationInvolved) {
            // The name is stored only while calibration stays on; switching it off leaves the
            // previous name in Options.
            Options->setUseCal(chkUseCal_->isChecked());
            if (Options->UseCal())
                Options->setCalibration(cmbCalibration_->currentText());
            // The mixer reloads only after both UseCal and the name have been set.
            if (Mixer)
                Mixer->LoadCalibration();
        }
        // Runs inside the block, so the SettingsSaveEvent still exists when the flush happens.
        FlushSettings();
    }
    // saving_ is cleared only after the block, so signals raised by the save itself are ignored as
    // well.
    saving_ = false;
    accept();
}

void frmSetup::cmdCancel_Click()
{
    // Controls are reset to the stored options before the dialog closes, which discards unsaved
    // edits.
    FillControls();
    reject();
}

void frmSetup::cmdHelp_Click()
{
    ShowHelp(this, kHelpContext);
}

} // namespace vemra
