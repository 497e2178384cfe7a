/*
 * A modal palette of checkable, mutually exclusive buttons chooses the filter of the wave named by
 * Key. There is one button for each band, plus WideBand (index 98) and AllPass (index 99). When
 * the palette is shown, it disables the bands that are not below the wave's Nyquist limit, then
 * checks and highlights the wave's current filter. A click stores the chosen type on the wave and
 * redraws its viewer. Releasing the mouse over a button closes the palette, and Escape rejects it.
 */
#include "viewer/frmFilter.h"

#include "core/BandsAndParameters.h"
#include "core/HelpKey.h"
#include "core/Twips.h"
#include "document/Waves.h"
#include "document/clsWave.h"
#include "viewer/frmView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace vemra {
namespace {

// One column of band buttons: button indices first to last stack downward from left and top, each
// one step twips below the one before.
struct Column {
    int first, last;          // button indices
    int left, top, step, width, height; // twips
};

// Bands 1-5 and 6-10 get tall buttons, and bands 14-28 and 29-43 get short ones. For example,
// button 16 sits at top 60 + (16 - 14) * 300 = 660 twips.
const Column kColumns[] = {
    {1, 5, 60, 60, 900, 615, 855},
    {14, 28, 720, 60, 300, 615, 255},
    {6, 10, 1380, 60, 900, 615, 855},
    {29, 43, 2040, 60, 300, 615, 255},
};

// Maps a filter type to its button index: -2 becomes 98, -1 becomes 99, and any other value stays
// as it is. cmdFilter_Click applies the inverse mapping.
int buttonOfFilter(int filterType)
{
    return filterType == -2 ? 98 : filterType == -1 ? 99 : filterType;
}

} // namespace

frmFilter::frmFilter(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(TwipsToPixelsX(this, 2715), TwipsToPixelsY(this, 5295));
    // Auto-exclusive buttons uncheck each other. Each button routes its mouse events through this
    // dialog's eventFilter and passes its own index to cmdFilter_Click.
    auto place = [&](int index, const QString& caption, int left, int top, int width, int height) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("cmdFilter(%1)").arg(index));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setGeometry(TwipsToPixelsX(this, left), TwipsToPixelsY(this, top), TwipsToPixelsX(this, width),
                       TwipsToPixelsY(this, height));
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, index] { cmdFilter_Click(index); });
        buttons_.insert(index, b);
    };
    for (const Column& c : kColumns)
        for (int i = c.first; i <= c.last; ++i)
            place(i, BandName(i), c.left, c.top + (i - c.first) * c.step, c.width, c.height);
    place(98, QStringLiteral("WideBand"), 60, 4560, 2595, 315);
    place(99, QStringLiteral("AllPass"), 60, 4920, 2595, 315);
    // The palette is the document window's: its page describes the bands.
    InstallHelpKey(this, QString::fromLatin1(frmView::kHelpPage));
}

void frmFilter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void frmFilter::Form_Activate()
{
    // Without a wave for Key, the buttons keep whatever state they had before.
    const clsWave* wave = WaveByKey(Key);
    if (!wave)
        return;
    // Only band buttons (below 98) depend on the sample frequency; WideBand and AllPass are never
    // disabled here.
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        if (it.key() < 98)
            it.value()->setEnabled(BandBelowNyquist(it.key(), float(wave->SampleFrequency())));
    if (QPushButton* b = buttons_.value(buttonOfFilter(wave->FilterType())))
        b->setChecked(true);
    highlight(wave->FilterType(), true);
}

void frmFilter::highlight(int filterType, bool on)
{
    QPushButton* b = buttons_.value(buttonOfFilter(filterType));
    if (!b)
        return;
    b->setStyleSheet(on ? QStringLiteral("background-color: rgb(128, 255, 255);") : QString());
}

void frmFilter::cmdFilter_Click(int index)
{
    clsWave* wave = WaveByKey(Key);
    if (!wave)
        return;
    // The old highlight is cleared before the type changes, because highlight finds its button
    // through the wave's current filter type.
    highlight(wave->FilterType(), false);
    wave->setFilterType(std::int16_t(index == 98 ? -2 : index == 99 ? -1 : index));
    update();
    wave->UpdateViewer();
}

bool frmFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing the button over a band closes the palette: a click chooses and closes in one gesture.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* b = qobject_cast<QPushButton*>(watched);
        const auto* me = static_cast<QMouseEvent*>(event);
        // Only a release inside the button's own rectangle counts, and a disabled band still
        // closes the palette without a change. Returning true keeps the release from the button,
        // so click() is the single trigger.
        if (b && b->rect().contains(me->position().toPoint())) {
            if (b->isEnabled())
                b->click();
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmFilter::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vemra
