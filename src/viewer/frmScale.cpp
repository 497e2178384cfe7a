/*
 * This dialog passes a scale, an air-absorption flag, and a temperature and humidity for the model
 * and for the actual case to ScaleWave. ScaleWave works on a temporary copy of the wave named by
 * Key. Form_Load fills the scale and model temperature from Options, and leaving the scale box
 * checks it against the options range and rewrites it. OK shows a progress window and stores it
 * where the static ScaleProgress callback can reach it. Afterwards it either opens the processed
 * copy or deletes it.
 */
#include "viewer/frmScale.h"

#include "core/ErrorGuard.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HelpKey.h"
#include "core/NumberFormat.h"
#include "core/Settings.h"
#include "core/clsOptions.h"
#include "core/frmProgress.h"
#include "library/api.h"
#include "viewer/ProcessDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemra {

namespace {

constexpr int kHelpContext = 24;

// Holds the running conversion's progress window for ScaleProgress, which gets no dialog pointer.
// QPointer turns null if the window is destroyed, and cmdOK_Click clears it before unloading the
// window.
QPointer<frmProgress>& progressWindow()
{
    static QPointer<frmProgress> current;
    return current;
}

QString formatScale(float scale)
{
    return FormatNumber(scale, QStringLiteral("0.00"));
}

QString formatTemperature(double celsius)
{
    return FormatNumber(celsius, QStringLiteral("0.0"));
}

} // namespace

frmScale::frmScale(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScale"));
    setWindowTitle(QStringLiteral("Scale Model"));
    InstallHelpKey(this, kHelpContext);
    // Returns the widget as QWidget*, which is why the labels below are cast back to QLabel*.
    const auto named = [](QWidget* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    auto* lblScale = named(new QLabel(QStringLiteral("Scale 1:"), this), QStringLiteral("lblScale"));
    txtScale_ = new QLineEdit(QStringLiteral("10"), this);
    txtScale_->setObjectName(QStringLiteral("txtScale"));
    txtScale_->installEventFilter(this);
    chkAbsorption_ = new QCheckBox(QStringLiteral("Air absorption"), this);
    chkAbsorption_->setObjectName(QStringLiteral("chkAbsorption"));
    chkAbsorption_->setChecked(true);
    connect(chkAbsorption_, &QCheckBox::clicked, this, [this] { chkAbsorption_Click(); });

    fraModel_ = new QGroupBox(QStringLiteral("Model"), this);
    fraModel_->setObjectName(QStringLiteral("fraModel"));
    fraReal_ = new QGroupBox(QStringLiteral("Actual"), this);
    fraReal_->setObjectName(QStringLiteral("fraReal"));
    // Index 0 builds the Model frame's controls and index 1 the Actual frame's, so both the array
    // slot and the name suffix follow i (for example, txtTemp(1)).
    for (int i = 0; i < 2; ++i) {
        QGroupBox* frame = i == 0 ? fraModel_ : fraReal_;
        const auto idx = [i](const char* name) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); };
        const auto at = std::size_t(i);
        lblTemp_[at] = static_cast<QLabel*>(named(new QLabel(QStringLiteral("Temperature"), frame), idx("lblTemp")));
        // The model's temperature is the options' one, formatted, once the window loads; the actual one starts
        // as typed here.
        txtTemp_[at] = new QLineEdit(QStringLiteral("20"), frame);
        txtTemp_[at]->setObjectName(idx("txtTemp"));
        txtTemp_[at]->installEventFilter(this);
        lblCelcius_[at] = static_cast<QLabel*>(named(new QLabel(QStringLiteral("°C"), frame), idx("lblCelcius")));
        lblHum_[at] = static_cast<QLabel*>(named(new QLabel(QStringLiteral("Humidity"), frame), idx("lblHum")));
        txtHum_[at] = new QLineEdit(QStringLiteral("70"), frame);
        txtHum_[at]->setObjectName(idx("txtHum"));
        txtHum_[at]->installEventFilter(this);
        lblPerc_[at] = static_cast<QLabel*>(named(new QLabel(QStringLiteral("%"), frame), idx("lblPerc")));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(lblTemp_[at], 0, 0);
        grid->addWidget(txtTemp_[at], 0, 1);
        grid->addWidget(lblCelcius_[at], 0, 2);
        grid->addWidget(lblHum_[at], 1, 0);
        grid->addWidget(txtHum_[at], 1, 1);
        grid->addWidget(lblPerc_[at], 1, 2);
    }

    cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdHelp_ = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(lblScale);
    scaleRow->addWidget(txtScale_);
    scaleRow->addStretch();
    auto* frames = new QHBoxLayout;
    frames->addWidget(fraModel_);
    frames->addWidget(fraReal_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelp_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(scaleRow);
    layout->addWidget(chkAbsorption_);
    layout->addLayout(frames);
    layout->addLayout(buttons);

    // Form_Load runs last so that the boxes it overwrites already exist. The actual temperature
    // and both humidities keep their typed defaults of 20 and 70.
    Form_Load();
}

void frmScale::Form_Load()
{
    // Without Options, the constructor's defaults stay: scale 10 and model temperature 20.
    if (!Options)
        return;
    txtScale_->setText(formatScale(Options->ModelScale()));
    txtTemp_[0]->setText(formatTemperature(Options->Temperature()));
}

void frmScale::chkAbsorption_Click()
{
    // Besides both frames, each label and box is switched one by one to match the check box.
    const bool on = chkAbsorption_->isChecked();
    fraModel_->setEnabled(on);
    fraReal_->setEnabled(on);
    for (std::size_t i = 0; i < 2; ++i)
        for (QWidget* w : {static_cast<QWidget*>(txtTemp_[i]), static_cast<QWidget*>(txtHum_[i]),
                           static_cast<QWidget*>(lblTemp_[i]), static_cast<QWidget*>(lblCelcius_[i]),
                           static_cast<QWidget*>(lblHum_[i]), static_cast<QWidget*>(lblPerc_[i])})
            w->setEnabled(on);
}

void frmScale::txtScale_LostFocus()
{
    if (!Options)
        return;
    constexpr clsOptions::Range range = clsOptions::kModelScaleRange;
    // When ParseNumber gives no value within the options range, the stored scale is kept. Either
    // way the box is rewritten from Options, so bad input falls back to the last accepted scale.
    if (const std::optional<double> value = ParseNumber(txtScale_->text(), range.minimum, range.maximum))
        Options->setModelScale(float(*value));
    txtScale_->setText(formatScale(Options->ModelScale()));
}

void frmScale::cmdCancel_Click()
{
    close();
}

void frmScale::cmdHelp_Click()
{
    ShowHelp(this, kHelpContext);
}

frmProgress* frmScale::currentProgress()
{
    return progressWindow().data();
}

std::int16_t frmScale::ScaleProgress(float percent)
{
    // Null when no conversion is running; 0 is then returned.
    frmProgress* progress = progressWindow().data();
    if (!progress)
        return 0;
    // The conversion goes on whatever the progress display does.
    passOver([&] {
        progress->SetPercent(percent);
        progress->repaint();
        QCoreApplication::processEvents();
    });
    // Returns 1 once Cancel was pressed in the progress window and 0 otherwise; the value goes
    // back to ScaleWave, the caller of this callback.
    return progress->Cancel() ? 1 : 0;
}

void frmScale::cmdOK_Click()
{
    // The buttons and the busy cursor are restored after guarded returns, whether or not the body
    // reached its end.
    cmdOK_->setEnabled(false);
    cmdCancel_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool finished = false;
    guarded("Scale_cmdOK", [&] {
        ScaleParams params;
        // The values are read from the boxes as typed rather than from Options, and air absorption
        // goes as 1 or 0.
        params.scale = TextToSingle(txtScale_->text());
        params.modelTemperature = TextToSingle(txtTemp_[0]->text());
        params.modelHumidity = TextToSingle(txtHum_[0]->text());
        params.actualTemperature = TextToSingle(txtTemp_[1]->text());
        params.actualHumidity = TextToSingle(txtHum_[1]->text());
        params.airAbsorption = chkAbsorption_->isChecked() ? 1 : 0;

        // ScaleWave works on this saved copy, not on the open document.
        const std::string name = SaveTemporaryCopy(Key);

        auto* progress = new frmProgress;
        progress->setTitle(QStringLiteral("Processing..."));
        progress->setMode(2);
        progress->Start();
        // Published before ScaleWave starts so that ScaleProgress can find the window.
        progressWindow() = progress;
        const VResult r = ScaleWave(name, params, &frmScale::ScaleProgress);
        // Cancel is read before the window is unloaded, and the shared pointer is cleared before
        // unloading so that nothing reaches a window on its way out.
        const bool cancelled = progress->Cancel();
        progressWindow().clear();
        progress->Unload();
        progress->deleteLater();
        QCoreApplication::processEvents();

        // Only a successful run that was not cancelled opens the copy. A result of Ok with Cancel
        // pressed still deletes it.
        if (r == Ok && !cancelled) {
            OpenProcessedResult(name);
        } else {
            // Nothing will open the copy any more.
            DeleteTempFile(name);
        }
        finished = true;
    });
    QApplication::restoreOverrideCursor();
    cmdOK_->setEnabled(true);
    cmdCancel_->setEnabled(true);
    // If the body stopped early, the dialog stays open with its values for another try.
    if (finished)
        close();
}

bool frmScale::eventFilter(QObject* watched, QEvent* event)
{
    // Each line edit selects its text on focus. Only the scale box is validated when focus leaves;
    // temperatures and humidities are read unchecked at OK.
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn)
            box->selectAll();
        else if (event->type() == QEvent::FocusOut && box == txtScale_)
            txtScale_LostFocus();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vemra
