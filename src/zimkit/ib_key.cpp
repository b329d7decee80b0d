/*
 * Tries the lists in the order given and stops at the first matching name; a matched list without
 * an action still counts as handled.
 */
#include "zimkit/ib_key.h"

bool handleIBKey(const QString& key, std::initializer_list<ZimIBKeyAction> table)
{
    const QString lowered = key.toLower();
    for (const ZimIBKeyAction& entry : table) {
        for (const QString& name : entry.names) {
            if (name.toLower() == lowered) {
                if (entry.action)
                    entry.action();
                return true;
            }
        }
    }
    return false;
}
