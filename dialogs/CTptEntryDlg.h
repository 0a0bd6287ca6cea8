#pragma once
// The Text Pointer Table entry editor: collects a record's pointer, sprite and
// movement and checks them; the caller writes them.

#include <QDialog>
#include <cstdint>

#include "actions/edit/TptEdit.h"

class QLineEdit;

class CTptEntryDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTptEntryDlg(QWidget* parent = nullptr);

    void SetEntry(const qm::TptFields& entry);
    bool WasAccepted() const { return Accepted; }
    qm::SnesAddress GetPointer() const;
    int32_t GetSprite() const { return Sprite; }
    int32_t GetMovement() const { return Movement; }

    // OK: checks the fields in order; on the first failure shows its message,
    // puts the focus back on that field and stays open.
    void accept() override;

private:
    // A field at template row y, moved right by shift pixels.
    QLineEdit* MakeField(qm::TptField field, int y, int shift);

    QString PointerText;
    int32_t Sprite = 0;
    int32_t Movement = 0;
    bool Accepted = false;

    QLineEdit* PointerField = nullptr;
    QLineEdit* SpriteField = nullptr;
    QLineEdit* MovementField = nullptr;
};
