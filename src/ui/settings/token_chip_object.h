// How token chips sit in a token field's text: each token is one object character whose size
// and drawing come from here (a capsule with the chip's text and, for tokens with options, an
// arrow). GUI thread.
#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

class ZRTokenSettingsField;

/// The object type of token characters and the property holding the field's id of the token.
inline constexpr int kTokenObjectType = QTextFormat::UserObject + 1;
inline constexpr int kTokenIdProperty = QTextFormat::UserProperty + 1;
/// Room left and right of a chip's text, and the width of its arrow.
inline constexpr int kChipPadding = 6;
inline constexpr int kArrowWidth = 12;

class ZRTokenChipObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    /// The chips of `field`'s document; owned by the field.
    explicit ZRTokenChipObject(ZRTokenSettingsField* field);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;

private:
    ZRTokenSettingsField* m_field;
};
