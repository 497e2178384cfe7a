// Measuring after a sound-card calibration made through the virtual card's line input, as the README tells a user
// without a card to do: once the wizard has closed, the line input hears the room through a microphone preamplifier,
// so a measurement gives the room with the calibration's correction, and switching the calibration off or on in the
// options counts from the next measurement on.
#include "MeasureFixture.h"

#include "audio/SoundSysNames.h"
#include "audio/frmSetup.h"
#include "library/dsp/Mls.h"
#include "library/sound/CorrectionFile.h"

#include <QCheckBox>
#include <QDir>

#include <algorithm>

using namespace audiotest;

namespace {

constexpr int kOrder = 14;
// The correction of the test: a pure delay of this many frames, which moves the measured room by as much.
constexpr std::size_t kCorrectionDelay = 100;

// What the line input hears through the microphone preamplifier: the room through the converters' filters.
std::vector<double> heardRoom()
{
    const sound::VirtualCardConfig card = sound::virtualRoom();
    std::vector<double> heard(card.response.size() + card.line.response.size(), 0.0);
    for (std::size_t k = 0; k < card.response.size(); ++k)
        for (std::size_t j = 0; j < card.line.response.size(); ++j)
            heard[k + j] += card.response[k] * card.line.response[j];
    return heard;
}

std::size_t peakOf(const std::vector<double>& r)
{
    return std::size_t(std::max_element(r.begin(), r.end(), [](double a, double b) { return std::abs(a) < std::abs(b); })
                       - r.begin());
}

class LineCalibration : public MeasureTest {
protected:
    frmMeasure* w = nullptr;

    void SetUp() override
    {
        MeasureTest::SetUp();
        storeCalibration(QStringLiteral("Virtual"));
        const QString section = QStringLiteral("SoundSys\\Virtual");
        SaveSetting(section, QStringLiteral("RSeq"), QStringLiteral("1"));
        SaveSetting(section, QStringLiteral("Rs"), gainCurve("Line", 2, 3.0));
        Options->setCalibration(QStringLiteral("Virtual"));
        Options->setUseCal(true);
        w = open();
        ASSERT_TRUE(Options->UseCal());
        ASSERT_TRUE(card->gains()->lineIn.load()) << "the calibration's recording line, the line input";
        writeDelayCorrection();
    }

    void writeDelayCorrection()
    {
        const QString file = CorrectionFileName(Mixer->FingerPrint(), 48000, kOrder, QStringLiteral("_mls.pcm"));
        QDir().mkpath(CalibrationFolder());
        const std::vector<double> plain = dsp::mlsSignal(kOrder);
        sound::CorrectedStimulus s;
        s.kind = sound::StimulusKind::Mls;
        s.order = kOrder;
        s.rate_Hz = 48000;
        for (std::size_t k = 0; k < plain.size(); ++k)
            s.period.push_back(float(plain[(k + plain.size() - kCorrectionDelay) % plain.size()]));
        ASSERT_EQ(sound::writeCorrectedStimulus(file.toStdString(), s), 0);
    }

    // One MLS measurement; the lag of the response's peak and its error against what the line input hears (moved
    // back by the lag the peak has beyond its own, at the peak's level).
    void measure(std::size_t& peakLag, double& error_dB)
    {
        w->optInternal()->setChecked(true);
        w->optMLS()->setChecked(true);
        w->lstLength()->setCurrentIndex(w->lstLength()->findData(kOrder));
        ASSERT_EQ(Player->Length(), kOrder);
        w->cmdRecord()->click();
        ASSERT_NE(lastDocument(), nullptr);
        std::vector<double> r = responseOf(*lastDocument());
        std::vector<double> heard = heardRoom();
        peakLag = peakOf(r);
        const double scale = r[peakLag] / heard[peakOf(heard)];
        for (double& v : heard)
            v *= scale;
        const std::size_t shift = (peakLag + r.size() - peakOf(heard)) % r.size();
        std::rotate(r.begin(), r.begin() + std::ptrdiff_t(shift), r.end());
        error_dB = sound::test::responseError_dB(r, heard);
    }

    // The calibration switched on or off in the options, as the user does: Setup > Options, OK.
    void switchCalibration(bool on)
    {
        frmSetup dialog;
        if (dialog.chkUseCal()->isChecked() != on)
            dialog.chkUseCal()->click();
        dialog.cmdOK()->click();
        settle();
        ASSERT_EQ(Options->UseCal(), on);
        w = open();
    }
};

TEST_F(LineCalibration, TheLineInputHearsTheRoomAndTheOptionCountsAtTheNextMeasurement)
{
    const std::size_t direct = peakOf(heardRoom());
    const struct {
        const char* name;
        bool useCal;
        std::size_t peakLag;
    } rows[] = {
        {"calibrated: the room through the correction", true, direct + kCorrectionDelay},
        {"switched off: the room as it is", false, direct},
        {"switched on again", true, direct + kCorrectionDelay},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (Options->UseCal() != row.useCal)
            switchCalibration(row.useCal);
        std::size_t lag = 0;
        double error_dB = 0;
        measure(lag, error_dB);
        EXPECT_EQ(lag, row.peakLag);
        EXPECT_LT(error_dB, -30.0) << "the room's reverberant tail, not the converters' bare impulse";
    }
}

} // namespace
