/*
 * Answers which paper to use: the process-wide provider's default when one is installed and its
 * size is usable, otherwise the standard size for the locale's territory.
 */
#include "export/paper_provider.h"

#include <QPageSize>

#include <mutex>

namespace {

std::mutex& providerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZRPaperProvider>& providerSlot()
{
    static std::shared_ptr<ZRPaperProvider> provider;
    return provider;
}

} // namespace

void zrSetPaperProvider(std::shared_ptr<ZRPaperProvider> provider)
{
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

std::shared_ptr<ZRPaperProvider> zrPaperProvider()
{
    std::lock_guard lock(providerMutex());
    // The caller gets its own reference, so a provider replaced meanwhile stays alive until that
    // caller is done with it.
    return providerSlot();
}

ZRPaper zrFallbackPaper(const QLocale& locale)
{
    const auto territory = locale.territory();
    const bool letter = territory == QLocale::UnitedStates || territory == QLocale::Canada;
    const QPageSize page(letter ? QPageSize::Letter : QPageSize::A4);
    return ZRPaper { page.sizePoints().toSizeF(), page.key(), page.name() };
}

ZRPaper zrDefaultPaper()
{
    if (const auto provider = zrPaperProvider()) {
        ZRPaper paper = provider->defaultPaper();
        // A provider's paper with a zero or negative side counts as no paper.
        if (paper.size.width() > 0 && paper.size.height() > 0)
            return paper;
    }
    return zrFallbackPaper();
}

QRectF defaultPaperSize() { return QRectF(QPointF(0, 0), zrDefaultPaper().size); }
