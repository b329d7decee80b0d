/*
 * Checks which paper the export uses by default: the fallback size of a locale, or the paper of a
 * provider that a test installs for the whole process and clears again on leaving.
 */
#include "export/paper_provider.h"

#include <gtest/gtest.h>

namespace {

class FixedPaperProvider : public ZRPaperProvider {
public:
    explicit FixedPaperProvider(ZRPaper paper)
        : m_paper(std::move(paper))
    {
    }
    ZRPaper defaultPaper() const override { return m_paper; }
    QList<ZRPaper> papers() const override { return { m_paper }; }
    std::optional<QList<ZRPaper>> papersForPrinter(const QString&) const override { return std::nullopt; }

private:
    ZRPaper m_paper;
};

struct ProviderReset {
    ~ProviderReset() { zrSetPaperProvider(nullptr); }
};

} // namespace

TEST(PaperProvider, FallbackIsLetterInNorthAmericaAndA4Elsewhere)
{
    const struct {
        QLocale locale;
        QSizeF size;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), QSizeF(612, 792) },
        { QLocale(QLocale::French, QLocale::Canada), QSizeF(612, 792) },
        { QLocale(QLocale::German, QLocale::Germany), QSizeF(595, 842) },
        { QLocale(QLocale::English, QLocale::UnitedKingdom), QSizeF(595, 842) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrFallbackPaper(c.locale).size, c.size) << c.locale.name().toStdString();
}

TEST(PaperProvider, DefaultPaperComesFromTheProviderUnlessItHasNoSize)
{
    // Declared before a provider is set, so its destructor clears the provider however the test
    // body is left.
    ProviderReset reset;
    // 842 by 1191 is none of the fallback sizes tested above, which shows that the result comes
    // from the provider.
    zrSetPaperProvider(std::make_shared<FixedPaperProvider>(ZRPaper { QSizeF(842, 1191), "A3", "A3" }));
    EXPECT_EQ(defaultPaperSize(), QRectF(0, 0, 842, 1191));

    // A default-constructed QSizeF is invalid (-1 by -1), so the lookup passes over the provider
    // and takes the fallback.
    zrSetPaperProvider(std::make_shared<FixedPaperProvider>(ZRPaper { QSizeF(), "", "" }));
    EXPECT_EQ(zrDefaultPaper().size, zrFallbackPaper().size);
}
