/*
 * Builds the dialog, keeps the attachments and posts everything as multipart form data. The
 * visible list is rebuilt from m_attachments after a change, so a row number is also an index into
 * it. send() reads the files into memory, posts them and leaves the form busy through m_reply
 * until finished() has judged the answer. A failure keeps text and attachments for another try;
 * success deletes the files marked deleteWhenSent, empties the list and accepts the dialog.
 * Rejecting or destroying the form deletes marked files too.
 */
#include "ui/support/support_form.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QHttpPart textPart(const QString& name, const QString& value)
{
    // The name enters the header unescaped, so it must hold no quotes or line breaks; the callers
    // here pass fixed words. The value travels in the body as UTF-8.
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

/// A file name as it may stand in a header: no quotes, line breaks or path separators.
QString headerSafe(QString name)
{
    for (QChar& c : name) {
        // A quote would end the quoted filename early, and a line break would end the header line.
        // One underscore replaces each such character: a"b/c.txt becomes a_b_c.txt.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('/')
            || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

ZRSupportForm::ZRSupportForm(Setup setup, QWidget* parent)
    : QDialog(parent)
    , m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("supportForm"));
    setWindowTitle(localizedText(QStringLiteral("Contact Support")));
    m_subject = new QComboBox(this);
    m_subject->setObjectName(QStringLiteral("subject"));
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setMinimumSize(420, 180);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("attachments"));
    m_list->setMaximumHeight(110);
    m_remove = new QPushButton(localizedText(QStringLiteral("Remove")), this);
    m_remove->setObjectName(QStringLiteral("removeAttachment"));
    m_remove->setEnabled(false);
    m_attach = new QToolButton(this);
    m_attach->setObjectName(QStringLiteral("attach"));
    m_attach->setText(localizedText(QStringLiteral("Attach…")));
    m_attach->setPopupMode(QToolButton::InstantPopup);

    auto* buttons = new QDialogButtonBox(this);
    m_send = buttons->addButton(localizedText(QStringLiteral("Send")), QDialogButtonBox::AcceptRole);
    m_send->setObjectName(QStringLiteral("send"));
    buttons->addButton(QDialogButtonBox::Cancel);

    auto* attachmentButtons = new QHBoxLayout;
    attachmentButtons->addWidget(m_attach);
    attachmentButtons->addWidget(m_remove);
    attachmentButtons->addStretch();
    auto* form = new QFormLayout;
    form->addRow(localizedText(QStringLiteral("Subject:")), m_subject);
    form->addRow(localizedText(QStringLiteral("Message:")), m_body);
    form->addRow(localizedText(QStringLiteral("Attachments:")), m_list);
    form->addRow(QString(), attachmentButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // send() tests the endpoint as well, because it is public and can be called without the
    // button.
    if (m_setup.endpoint.isEmpty()) {
        m_send->setEnabled(false);
        m_send->setToolTip(localizedText(QStringLiteral("The support form is off: no address is set.")));
    }
    setSubjectTypes({});
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_remove->setEnabled(row >= 0); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeAttachment(m_list->currentRow()); });
    // Send does not accept the dialog directly: it stays open until finished() knows the outcome.
    connect(buttons, &QDialogButtonBox::accepted, this, &ZRSupportForm::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape and closing the window end in rejected, so files made for the message go even
    // when the form object lives on.
    connect(this, &QDialog::rejected, this, &ZRSupportForm::deleteOwnFiles);
}

ZRSupportForm::~ZRSupportForm()
{
    if (m_reply)
        m_reply->abort();
    // Covers a form destroyed without being rejected. After a sent message the list is empty, and
    // removing a file that is already gone merely fails.
    deleteOwnFiles();
}

void ZRSupportForm::setSubjectTypes(const QStringList& subjects)
{
    m_subject->clear();
    // Filling the emptied box makes its first entry current, so subject() has a value before the
    // user chooses one.
    m_subject->addItems(
        subjects.isEmpty() ? QStringList { localizedText(QStringLiteral("Support Request")) } : subjects);
}

QStringList ZRSupportForm::subjectTypes() const
{
    QStringList subjects;
    for (int i = 0; i < m_subject->count(); ++i)
        subjects.append(m_subject->itemText(i));
    return subjects;
}

void ZRSupportForm::setBody(const QString& body) { m_body->setPlainText(body); }
QString ZRSupportForm::body() const { return m_body->toPlainText(); }
QString ZRSupportForm::subject() const { return m_subject->currentText(); }

void ZRSupportForm::setAttachMenu(QMenu* menu)
{
    // Held in a QPointer, as the menu belongs to someone else: attachMenu() turns null when its
    // owner deletes it.
    m_attachMenu = menu;
    m_attach->setMenu(menu);
    m_attach->setEnabled(menu != nullptr);
}

void ZRSupportForm::addAttachment(const ZRSupportAttachment& attachment)
{
    for (ZRSupportAttachment& existing : m_attachments) {
        if (existing.name == attachment.name) {
            // The replaced entry's own file would otherwise be orphaned. With an unchanged path it
            // must stay, because the new entry refers to the same file.
            if (existing.deleteWhenSent && existing.path != attachment.path)
                QFile::remove(existing.path);
            existing = attachment;
            refreshList();
            return;
        }
    }
    m_attachments.append(attachment);
    refreshList();
}

void ZRSupportForm::removeAttachment(int index)
{
    // currentRow() is -1 when no row is selected, which ends here.
    if (index < 0 || index >= m_attachments.size())
        return;
    const ZRSupportAttachment removed = m_attachments.takeAt(index);
    // A file the user picked is not marked and stays on disk; dropping its entry is enough.
    if (removed.deleteWhenSent && !removed.path.isEmpty())
        QFile::remove(removed.path);
    refreshList();
}

void ZRSupportForm::refreshList()
{
    m_list->clear();
    for (const ZRSupportAttachment& attachment : std::as_const(m_attachments)) {
        const qint64 size = attachment.path.isEmpty() ? attachment.data.size() : QFileInfo(attachment.path).size();
        // Both texts go in through one arg() call, so a name that itself contains %2 is not filled
        // in again.
        m_list->addItem(QStringLiteral("%1 (%2)").arg(attachment.name, QLocale().formattedDataSize(size)));
    }
    // The rebuild drops the selection, so the button is set again from the row that is current
    // now.
    m_remove->setEnabled(m_list->currentRow() >= 0);
}

void ZRSupportForm::send()
{
    // A second call during an upload is ignored, so one message is not posted twice.
    if (m_reply || m_setup.endpoint.isEmpty())
        return;
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(textPart(QStringLiteral("formId"), m_setup.formIdentifier));
    multipart->append(textPart(QStringLiteral("product"), m_setup.productName));
    multipart->append(textPart(QStringLiteral("languages"), m_setup.supportedLanguages.join(QLatin1Char(','))));
    multipart->append(textPart(QStringLiteral("subject"), subject()));
    multipart->append(textPart(QStringLiteral("body"), body()));
    if (!m_threadId.isEmpty())
        multipart->append(textPart(QStringLiteral("threadId"), m_threadId));
    multipart->append(textPart(QStringLiteral("metaData"),
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m_metaData)).toJson(QJsonDocument::Compact))));
    qint64 bytes = 0;
    for (const ZRSupportAttachment& attachment : std::as_const(m_attachments)) {
        QByteArray data = attachment.data;
        // A path wins over data. Reading here, not when the attachment was added, sends the file's
        // present content, and a retry reads it again.
        if (!attachment.path.isEmpty()) {
            QFile file(attachment.path);
            // An unreadable file is left out, with a warning in the log; the text and the other
            // attachments still go.
            if (!file.open(QIODevice::ReadOnly)) {
                log().warn(QStringLiteral("#support An attachment could not be read (%1)").arg(file.errorString()));
                continue;
            }
            data = file.readAll();
        }
        bytes += data.size();
        QHttpPart part;
        // The attachment parts share one field name and differ by filename, which comes from the
        // user's side and therefore passes headerSafe().
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"attachment\"; filename=\"%1\"").arg(headerSafe(attachment.name)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setBody(data);
        multipart->append(part);
    }
    log().info(QStringLiteral("#support Sending a message with %1 attachment(s), %2 bytes")
                   .arg(m_attachments.size())
                   .arg(bytes));
    QNetworkRequest request(m_setup.endpoint);
    // Aborts the upload after two minutes without any bytes moving; finished() then treats it as a
    // failure.
    request.setTransferTimeout(120000);
    m_reply = m_network.post(request, multipart);
    // The request reads from the multipart while it runs, so it must outlive post(). As a child of
    // the reply it is freed along with it.
    multipart->setParent(m_reply);
    m_send->setEnabled(false);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void ZRSupportForm::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    // Cleared before any signal goes out, so receivers see isSending() as false and may call
    // send() again.
    m_reply = nullptr;
    // A reply exists only if an endpoint was set, so this cannot enable Send in a form that is
    // switched off.
    m_send->setEnabled(true);
    // Without an HTTP answer the attribute is invalid and gives 0, which counts as failure; 204
    // passes, 404 does not.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        log().warn(QStringLiteral("#support The message was not sent (network error %1, status %2)")
                       .arg(int(reply->error()))
                       .arg(status));
        const QString reason = localizedText(QStringLiteral("The message could not be sent. Please try again later."));
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
        Q_EMIT sendingFailed(reason);
        return;
    }
    log().info(QStringLiteral("#support Message sent"));
    // Must run before the list is cleared, since it takes the paths from there.
    deleteOwnFiles();
    m_attachments.clear();
    refreshList();
    // Parented to the form's parent, because the form itself is hidden by accept() below while
    // this box is still open.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
        localizedText(QStringLiteral("Thank you for your message.")), QMessageBox::Ok, parentWidget());
    box->setInformativeText(localizedText(QStringLiteral("support.feedback")));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    // Emitted before accept(), so receivers still find the form open, though its attachments are
    // already gone.
    Q_EMIT messageSent();
    accept();
}

void ZRSupportForm::deleteOwnFiles()
{
    for (const ZRSupportAttachment& attachment : std::as_const(m_attachments)) {
        if (attachment.deleteWhenSent && !attachment.path.isEmpty())
            QFile::remove(attachment.path);
    }
}

void ZRSupportForm::closeEvent(QCloseEvent* event)
{
    // The upload is stopped first; the base class then rejects a visible dialog, which deletes the
    // marked files.
    if (m_reply)
        m_reply->abort();
    QDialog::closeEvent(event);
}
