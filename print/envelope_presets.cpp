/*
 * Holds the envelope preview's fixed data and its offset corrections: the six presets in strip
 * order, the starting sheet for each feed, the zoom factors, and correctOffsets, which runs a
 * preset's rule as a fixed sequence of checks. Each check goes through Checks, which asks the
 * caller only when its condition holds, changes its own copy of the offsets on a yes and reports
 * the new values with a message; that copy is what correctOffsets returns.
 */
#include "envelope_presets.h"

namespace print {

namespace {

const QString kLeftTooLarge = QStringLiteral("对于当前单据，左边距数值过大，需要软件自动调整吗？");
const QString kLeftTooSmall = QStringLiteral("对于当前单据，左边距数值过小，需要软件自动调整吗？");
const QString kTopTooLarge = QStringLiteral("对于当前单据，上边距数值过大，需要软件自动调整吗？");
const QString kTopTooSmall = QStringLiteral("对于当前单据，上边距数值过小，需要软件自动调整吗？");

QString leftMessage(int h) { return QStringLiteral("软件调整左边距为%1！").arg(h); }
QString topMessage(int v) { return QStringLiteral("软件调整上边距为%1！").arg(v); }

// One check: when it fires and the user agrees, the offset it names takes its new value.
class Checks {
public:
    // The offsets are copied, so the caller's value changes only through correctOffsets' return.
    // ask_ and changed_ are held by reference, which works because a Checks lives only inside
    // correctOffsets, whose arguments outlive it.
    Checks(Offsets offsets, const std::function<bool(const QString &)> &ask,
           const std::function<void(const Offsets &, const QString &)> &changed)
        : offsets_(offsets), ask_(ask), changed_(changed)
    {
    }

    void left(bool fires, const QString &question, int value)
    {
        // The && keeps ask_ from being called when the condition does not fire, so the user sees
        // only the questions that apply.
        if (fires && ask_(question)) {
            offsets_.h = value;
            changed_(offsets_, leftMessage(value));
        }
    }

    void top(bool fires, const QString &question, int value)
    {
        if (fires && ask_(question)) {
            offsets_.v = value;
            changed_(offsets_, topMessage(value));
        }
    }

    const Offsets &offsets() const { return offsets_; }

private:
    Offsets offsets_;
    const std::function<bool(const QString &)> &ask_;
    const std::function<void(const Offsets &, const QString &)> &changed_;
};

} // namespace

// Static locals: the table is built on the first call, and the returned reference stays valid from
// then on. Only the rule A presets set topLimit; the others keep 0.
const std::array<EnvelopePreset, 6> &envelopePresets()
{
    static const PaperSize across{2970, 2100};
    static const PaperSize upright{2100, 2970};
    static const QString vertical = QStringLiteral("喷墨垂直上纸.txt");
    static const std::array<EnvelopePreset, 6> presets{{
        {QStringLiteral("信封喷墨90.jpg"), across, PictureSide::Left, vertical, CorrectionRule::A, -100},
        {QStringLiteral("信封激光90.jpg"), across, PictureSide::Right, vertical, CorrectionRule::B},
        {QStringLiteral("信封票据.jpg"), upright, PictureSide::Top, QStringLiteral("喷墨水平上纸.txt"), CorrectionRule::C},
        {QStringLiteral("信封票据90a.jpg"), across, PictureSide::Left, vertical, CorrectionRule::A, -150},
        {QStringLiteral("信封激光下90.jpg"), across, PictureSide::Right, vertical, CorrectionRule::B},
        {QStringLiteral("ems.jpg"), across, PictureSide::Top, QStringLiteral("特快专递上纸.txt"), CorrectionRule::C},
    }};
    return presets;
}

PaperSize envelopeSheet(waybill::Feed feed)
{
    return feed == waybill::Feed::Vertical ? PaperSize{2970, 2100} : PaperSize{2100, 2970};
}

// The text must match exactly; any other entry, "50%" or not, gives 2.0.
double envelopeZoom(const QString &text)
{
    if (text == QStringLiteral("25%"))
        return 1.0;
    if (text == QStringLiteral("75%"))
        return 3.0;
    if (text == QStringLiteral("100%"))
        return 3.7776;
    return 2.0;
}

Offsets correctOffsets(const EnvelopePreset &preset, Offsets offsets, waybill::Tenths length, waybill::Tenths height,
                       const std::function<bool(const QString &)> &ask,
                       const std::function<void(const Offsets &, const QString &)> &changed)
{
    const int W = preset.sheet.width;
    const int H = preset.sheet.height;
    const int L = length.value();
    const int T = height.value();
    Checks checks(offsets, ask, changed);
    // These read the offsets as the earlier checks left them, so each condition sees any value the
    // user has already accepted.
    const auto h = [&] { return checks.offsets().h; };
    const auto v = [&] { return checks.offsets().v; };
    switch (preset.rule) {
    case CorrectionRule::A:
        checks.left(h() > 120 || h() < -120, kLeftTooLarge, -10);
        // Example with H 2100, T 1000 and v 0: the gap is 1100, which is over 100. A yes sets v to
        // 1050, so the next check sees 50 and fires only when 50 is below topLimit.
        checks.top(H - v() - T > 100, kTopTooSmall, H - T - 50);
        checks.top(H - v() - T < preset.topLimit, kTopTooLarge, H - T - 50);
        break;
    case CorrectionRule::B:
        // Example with W 2970, L 2000 and h 0: 970 is over 150, and a yes sets h to 870. The next
        // check then sees 2970 − 2000 − 870 = 100 and stays silent.
        checks.left(W - L - h() > 150, kLeftTooSmall, W - L - 100);
        checks.left(W - L - h() < -150, kLeftTooLarge, W - L - 100);
        checks.top(H - T - 2 * v() > 150, kTopTooSmall, waybill::roundHalfEven((H - T) / 2.0) - 40);
        checks.top(H - T - 2 * v() < -150, kTopTooLarge, waybill::roundHalfEven((H - T) / 2.0) - 40);
        break;
    case CorrectionRule::C:
        checks.left(h() > 150 || h() < -150, kLeftTooLarge, -10);
        checks.top(v() > 150, kTopTooLarge, -20);
        checks.top(v() < -150, kTopTooSmall, -20);
        break;
    }
    return checks.offsets();
}

} // namespace print
