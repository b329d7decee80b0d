// A menu that translates its title and items when asked to by its "localize" attribute.
#pragma once

#include <QMenu>

class ZRMenu : public QMenu {
    Q_OBJECT
public:
    explicit ZRMenu(QWidget* parent = nullptr);
    explicit ZRMenu(const QString& title, QWidget* parent = nullptr);

    /// "localize" (a flag) and "localizeprefix" / "prefix" (which also set localize); answers
    /// whether the name is known.
    bool setIBValue(const QString& key, const QVariant& value);
    bool localizeFlag() const { return m_localize; }
    void setLocalizeFlag(bool localize) { m_localize = localize; }
    QString localizePrefix() const { return m_localizePrefix; }

    /// Translates the title and items when localize is set (call once the menu is built).
    void awakeFromNib();

private:
    bool m_localize = false;
    QString m_localizePrefix;
};
