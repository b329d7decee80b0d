// The support form: a message to the support-form service (the setting "SupportFormURL"; empty
// means off) with a subject, a text and attachments the user can remove; the "Attach…" menu adds
// more. Sending is one multipart POST; attachments made only for the message (library.zip) are
// deleted once it is sent. GUI thread.
#pragma once

#include <QDialog>
#include <QList>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

/// One attachment: bytes, or a file read when the message is sent.
struct ZRSupportAttachment {
    QString name; ///< its file name in the message
    QByteArray data; ///< the content, when there is no `path`
    QString path; ///< a file to send instead of `data`
    bool deleteWhenSent = false; ///< the file was made for this message only
};

class ZRSupportForm : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QUrl endpoint; ///< where the message goes; empty: sending is off
        QString formIdentifier;
        QString productName;
        QStringList supportedLanguages;
    };

    explicit ZRSupportForm(Setup setup, QWidget* parent = nullptr);
    ~ZRSupportForm() override;

    /// The subject choices (none: "Support Request").
    void setSubjectTypes(const QStringList& subjects);
    void setThreadId(const QString& threadId) { m_threadId = threadId; }
    QString threadId() const { return m_threadId; }
    void setBody(const QString& body);
    QString body() const;
    QString subject() const;
    QStringList subjectTypes() const;
    /// Facts sent with the message (texts).
    void setMetaData(const QVariantMap& metaData) { m_metaData = metaData; }
    /// The menu of the "Attach…" button; the form does not take it over.
    void setAttachMenu(QMenu* menu);
    QMenu* attachMenu() const { return m_attachMenu; }

    /// Adds an attachment; one of the same name is replaced.
    void addAttachment(const ZRSupportAttachment& attachment);
    const QList<ZRSupportAttachment>& attachments() const { return m_attachments; }
    /// Removes the attachment at `index` (a file made for the message is deleted).
    void removeAttachment(int index);

    /// Sends the message; the form closes when the service accepted it.
    void send();
    bool isSending() const { return m_reply != nullptr; }

Q_SIGNALS:
    void messageSent();
    void sendingFailed(const QString& reason);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshList();
    void finished(QNetworkReply* reply);
    void deleteOwnFiles();

    Setup m_setup;
    QString m_threadId;
    QVariantMap m_metaData;
    QList<ZRSupportAttachment> m_attachments;
    QComboBox* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
    QToolButton* m_attach = nullptr;
    QPushButton* m_send = nullptr;
    QPointer<QMenu> m_attachMenu;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};
