/*
 * Draws a processed view of a wave as a figure: a centred title, one plot per channel stacked from
 * the top, a shared x scale under the last plot, and each plot's y scale, grid lines and rotated
 * axis name on the left. PaintFigure takes its data from ProcessedViewOf and draws only when that
 * data is of the view's type. xScaleOf turns the visible points into tick units once for all
 * plots. Each plot gets its own GraphGeometry, which places y values and through which PaintView
 * draws the curve. Pen widths and tick lengths follow one thousandth of the area's width; text
 * sizes follow the fonts' metrics on the painter's device.
 */
#include "library/draw/GraphFigure.h"

#include "library/Messages.h"
#include "library/ViewStore.h"
#include "library/draw/AxisTicks.h"
#include "library/draw/GraphGeometry.h"
#include "library/draw/MonoView.h"
#include "library/dsp/Bands.h"
#include "library/dsp/Spectrum.h"
#include "library/dsp/ViewProcessing.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vemra {
namespace {

// Indexed by view type 0..7, in the same order as kYAxisNames below.
const char* const kViewNames[8] = {"Pressure",          "Reflectogram",          "Decay curve",  "Schroeder",
                                   "Full Octave spectrum", "Third Octave spectrum", "Lin Spectrum", "Log Spectrum"};
const char* const kYAxisNames[8] = {"Pressure [%]", "Reflectogram [%]", "Level [dB]", "Level [dB]",
                                    "Band level [dB]", "Band level [dB]", "Level [dB]", "Level [dB]"};

// Time views are labelled in seconds and band views by band; the other views, the spectra, are
// labelled in frequency.
QString xAxisName(int viewType)
{
    if (dsp::isTimeView(viewType))
        return QStringLiteral("Time [s]");
    if (dsp::isBandView(viewType))
        return QStringLiteral("Band [Hz]");
    return QStringLiteral("Frequency [Hz]");
}

// Sizes are in points, so the pixel height of the text comes from the font metrics taken on the
// painter's device.
QFont figureFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The title is a file name, read back from a printed page or a copied drawing: "fi", "fl" or "ff" set as one
    // ligature glyph came back as another character.
    f.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The x scale of the visible points: ticks in the scale's own units, running from start over span.
struct XScale {
    std::vector<XTick> ticks;
    double start = 0;
    double span = 1;
};

// For time views start and span are in seconds: with fs 48000, first 4800 and count 24000 the
// scale runs from 0.1 s over 0.5 s. The band and log spectrum views use a fixed 0..1000 scale on
// which their ticks are placed.
XScale xScaleOf(int viewType, double fs, std::int32_t N, std::int32_t first, std::int32_t count)
{
    XScale s;
    if (dsp::isTimeView(viewType)) {
        s.start = first / fs;
        s.span = count / fs;
        s.ticks = linearXTicks(float(s.start), float(s.span));
    } else if (dsp::isBandView(viewType)) {
        s.start = 0;
        s.span = 1000;
        s.ticks = bandXTicks(viewType == dsp::ViewOctave, N);
        // The band views always show every band: the ticks' 0..1000 cover all N.
    } else {
        // The spacing of spectrum points: with fs 48000 and N 1000, df = 48000 / 2001 ≈ 23.99 Hz,
        // and point i (from 0) lies at df·(i + 1), so point 0 is at df and not at 0 Hz.
        const double df = fs / (2.0 * N + 1.0);
        if (viewType == dsp::ViewLinSpectrum) {
            s.start = df * (first + 1);
            s.span = df * count;
            s.ticks = linearXTicks(float(s.start), float(s.span));
        } else {
            s.start = 0;
            s.span = 1000;
            s.ticks = logXTicks(fs, N, first, count, df * dsp::logSamplePoint(first + 1, N),
                                df * dsp::logSamplePoint(first + count, N));
        }
    }
    return s;
}

} // namespace

// Joins the file name without its directory, the view's name when the type is 0..7, and the band:
// "Wide band", or the band's label followed by octave or third octave. A band with no label adds
// nothing.
QString FigureTitle(const WaveHeader& header, const ViewBlock& view)
{
    QString title = QFileInfo(QString::fromStdString(readFileNameField(header))).fileName();
    const int type = view.ViewType;
    if (type >= 0 && type < 8)
        title += QStringLiteral("  -  ") + QString::fromLatin1(kViewNames[type]);
    const int band = view.FilterType;
    if (band == dsp::kWideBand)
        title += QStringLiteral("  -  Wide band");
    else if (const char* label = dsp::bandLabel(band))
        title += QStringLiteral("  -  %1 Hz %2").arg(QString::fromLatin1(label),
                                                     dsp::isOctaveBand(band) ? QStringLiteral("octave")
                                                                            : QStringLiteral("third octave"));
    return title;
}

// Returns kNothingToDraw when there is no processed data, its type differs from the view's, it has
// no channels, the area is empty, no points are visible, or the plots would be a pixel high or
// less.
VResult PaintFigure(QPainter& painter, const QRectF& area, const WaveHeader& header, const DrawRequest& request,
                    const ViewBlock& view)
{
    const ProcessedView* processed = ProcessedViewOf(header);
    const int viewType = view.ViewType;
    if (!processed || processed->data.viewType != viewType || processed->data.channels.empty() || area.isEmpty())
        return kNothingToDraw;
    const std::int32_t N = processed->data.pointCount;
    const bool bandView = dsp::isBandView(viewType);
    // The band views show every band; the others the window's visible points.
    const std::int32_t first = bandView ? 0 : std::clamp(request.firstPoint, 0, std::max(N - 1, 0));
    const std::int32_t count = bandView ? N : std::min(request.pointCount, N - first);
    if (N <= 0 || count <= 0)
        return kNothingToDraw;
    // When the processed data has no sample rate, the header's sample frequency is used; a dB
    // range of 0 or less gives 60 dB.
    const double fs = processed->fs_Hz > 0 ? processed->fs_Hz : double(header.format.SampleFrequency);
    const double range = view.dBRange > 0 ? double(view.dBRange) : 60.0;
    const int channels = int(processed->data.channels.size());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(area, Qt::white);
    const double unit = area.width() / 1000.0; // one thousandth of the figure's width
    const QFont titleFont = figureFont(11, true);
    const QFont labelFont = figureFont(8);
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    const QFontMetricsF labelMetrics(labelFont, painter.device());
    const double lineHeight = labelMetrics.height();
    const double tick = 8 * unit;

    // Layout: title, plots stacked, x scale under the last; the y scale and the axis name on the left.
    const double titleHeight = titleMetrics.height() * 1.8;
    // The y scale is wide enough for a "-100" label, a tick and about two lines for the rotated
    // axis name.
    const double yScaleWidth = labelMetrics.horizontalAdvance(QStringLiteral("-100")) + tick + lineHeight * 2.2;
    const double xScaleHeight = tick + lineHeight * 2.8;
    const QRectF plots(area.left() + yScaleWidth, area.top() + titleHeight,
                       area.width() - yScaleWidth - 20 * unit, area.height() - titleHeight - xScaleHeight);
    const double gap = channels > 1 ? lineHeight : 0;
    // The channels share the plot height less one line of gap between neighbours: 2 channels in
    // 400 px with 12 px lines give (400 - 12) / 2 = 194 px each.
    const double plotHeight = (plots.height() - gap * (channels - 1)) / channels;
    // The painter was saved above, so it is restored here before the early return.
    if (plots.width() <= 1 || plotHeight <= 1) {
        painter.restore();
        return kNothingToDraw;
    }

    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::AlignCenter,
                     FigureTitle(header, view));

    const XScale xs = xScaleOf(viewType, fs, N, first, count);
    // Maps a tick position to a pixel: xs.start falls on the plots' left edge and start + span on
    // their right edge.
    const auto xOf = [&](double at) { return plots.left() + (at - xs.start) / xs.span * plots.width(); };
    const QPen framePen(Qt::black, std::max(1.0, 1.5 * unit));
    const QPen gridPen(QColor(200, 200, 200), std::max(1.0, unit));
    QPen curvePen(QColor(0, 60, 170), std::max(1.0, 1.6 * unit));
    curvePen.setCapStyle(Qt::RoundCap);

    for (int ch = 0; ch < channels; ++ch) {
        const QRectF plot(plots.left(), plots.top() + ch * (plotHeight + gap), plots.width(), plotHeight);
        // The y position of a value: the window's geometry over this plot's height.
        const GraphGeometry g{std::int32_t(plot.height()), std::int32_t(plot.width()), first, count, viewType, range};
        // GraphGeometry works in whole pixels; scaleY stretches its y back to the plot's
        // fractional height: 194.6 px gives g.height 194 and scaleY ≈ 1.0031.
        const double scaleY = plot.height() / double(g.height);
        const auto yOf = [&](double v) { return plot.top() + g.yOfValue(v) * scaleY; };

        painter.setFont(labelFont);
        // Asks for fewer y ticks when their labels would crowd: the count is taken as range/10 for
        // view types 2 and up, or 20 otherwise. With 12 px lines and a 60 dB range, 72 px are
        // needed, so a plot under 90 px is thin.
        const bool thin = lineHeight * (viewType >= 2 ? range / 10.0 : 20.0) > plot.height() * 0.8;
        for (const YTick& t : yScaleTicks(viewType, range, thin)) {
            const double y = yOf(t.value);
            if (t.major) {
                painter.setPen(gridPen);
                painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            painter.setPen(framePen);
            painter.drawLine(QPointF(plot.left() - (t.major ? tick : tick / 2), y), QPointF(plot.left(), y));
            if (!t.label.isEmpty())
                painter.drawText(QRectF(plot.left() - tick * 1.5 - yScaleWidth, y - lineHeight / 2, yScaleWidth,
                                        lineHeight),
                                 Qt::AlignRight | Qt::AlignVCenter, t.label);
        }
        for (const XTick& t : xs.ticks) {
            const double x = xOf(t.at);
            // Ticks more than half a pixel outside this plot are left out.
            if (x < plot.left() - 0.5 || x > plot.right() + 0.5)
                continue;
            if (t.major) {
                painter.setPen(gridPen);
                painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
            painter.setPen(framePen);
            painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + (t.major ? tick : tick / 2)));
        }

        // The curve, in the plot's own pixel grid.
        painter.save();
        painter.setClipRect(plot);
        // Clipped to the plot and drawn from its corner, so the curve uses the same plot-relative
        // pixels as GraphGeometry and cannot spill over the frame.
        painter.translate(plot.topLeft());
        painter.setPen(curvePen);
        PaintView(painter, g, processed->data.channels[std::size_t(ch)], CurveStroke::PainterPen);
        painter.restore();

        painter.setPen(framePen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot);
        if (channels > 1) {
            painter.setFont(labelFont);
            painter.drawText(plot.adjusted(0, lineHeight * 0.3, -lineHeight * 0.5, 0), Qt::AlignRight | Qt::AlignTop,
                             QStringLiteral("Channel %1").arg(ch + 1));
        }
        // The y axis' name, turned to read upwards, beside this plot.
        painter.save();
        // The origin moves to the figure's left edge at the plot's centre; after the turn, a
        // rectangle one plot high and centred on 0 runs along that edge.
        painter.translate(area.left() + lineHeight * 0.2, plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), lineHeight * 1.2), Qt::AlignCenter,
                         QString::fromLatin1(kYAxisNames[viewType]));
        painter.restore();
    }

    // The x scale's labels under the last plot, where they fit inside it, and the axis' name.
    painter.setFont(labelFont);
    painter.setPen(Qt::black);
    const double labelTop = plots.bottom() + tick * 1.3;
    for (const XTick& t : xs.ticks) {
        if (!t.major || t.label.isEmpty())
            continue;
        const double w = labelMetrics.horizontalAdvance(t.label);
        const double left = xOf(t.at) - w / 2;
        // A label is left out when it overhangs the plots' left or right edge by more than a
        // quarter of its width.
        if (left < plots.left() - w * 0.25 || left + w > plots.right() + w * 0.25)
            continue;
        painter.drawText(QRectF(left, labelTop, w, lineHeight), Qt::AlignCenter, t.label);
    }
    painter.drawText(QRectF(plots.left(), labelTop + lineHeight * 1.2, plots.width(), lineHeight * 1.4),
                     Qt::AlignCenter, xAxisName(viewType));
    painter.restore();
    return Ok;
}

} // namespace vemra
