// The inspector panels that pick the document's contact and its category by title, each with one
// record picker over the library's contacts or categories.
#pragma once

#include "ui/toolkit/combo_box.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>

class DocumentSchema;
class ObjectArrayModel;

/// A panel of one labelled picker bound to the shown document's link at a key path.
class ZRInfoRecordPanel : public ZRViewController {
    Q_OBJECT
public:
    ~ZRInfoRecordPanel() override;

    /// Binds the picker to the document (anything else leaves it unbound); an edit in progress
    /// ends for the document it was typed for.
    void setRepresentedObject(const QVariant& object) override;
    ZRComboBox* comboBox() const { return m_comboBox; }

protected:
    ZRInfoRecordPanel(ZRQuorvelLibrary* library, QString label, QString keyPath, int tag);
    QWidget* loadView() override;
    /// The library's records the picker offers.
    virtual ObjectArrayModel* arrayController() = 0;
    /// The picker's action: what its final text does to the document.
    virtual void doSetValue(ZRComboBox* sender) = 0;
    DocumentSchema* document() const;

private:
    void addObservers();
    void removeObservers();

    const QString m_label;
    const QString m_keyPath;
    const int m_tag;
    QPointer<ZRComboBox> m_comboBox;
};

class ZRInfoContact : public ZRInfoRecordPanel {
    Q_OBJECT
public:
    static constexpr int kContactFieldTag = 7;
    explicit ZRInfoContact(ZRQuorvelLibrary* library, QObject* parent = nullptr);

protected:
    ObjectArrayModel* arrayController() override;
    /// A blank text removes the contact; another links the contact of that title (made when
    /// missing) the smart way, and saves.
    void doSetValue(ZRComboBox* sender) override;
};

class ZRInfoCategory : public ZRInfoRecordPanel {
    Q_OBJECT
public:
    static constexpr int kCategoryFieldTag = 10;
    explicit ZRInfoCategory(ZRQuorvelLibrary* library, QObject* parent = nullptr);

protected:
    ObjectArrayModel* arrayController() override;
    /// A blank text keeps the category; another links the category of that title (made when
    /// missing), and saves.
    void doSetValue(ZRComboBox* sender) override;
};
