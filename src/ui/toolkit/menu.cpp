/*
 * Collects the menu's translation settings from named attributes and acts on them only in
 * awakeFromNib, once the title and items exist.
 */
#include "ui/toolkit/menu.h"

#include "ui/toolkit/localize.h"
#include "zimkit/ib_key.h"
#include "zimkit/value.h"

ZRMenu::ZRMenu(QWidget* parent)
    : QMenu(parent)
{
}

ZRMenu::ZRMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}

bool ZRMenu::setIBValue(const QString& key, const QVariant& value)
{
    return handleIBKey(key,
        {
            { { "localize" }, [&] { m_localize = toBool(value); } },
            { { "localizeprefix", "prefix" },
                [&] {
                    // The last attribute wins: a "localize" of false set after the prefix turns
                    // translation off again.
                    m_localize = true;
                    m_localizePrefix = toString(value);
                } },
        });
}

void ZRMenu::awakeFromNib()
{
    if (m_localize)
        zrLocalize(this);
}
