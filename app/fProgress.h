#pragma once
// The progress window of long work: a text, a bar from 0 to 100 and an optional Cancel button
// that only raises the cancel flag. Its callers create it, show it modeless, write into it and
// free it.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uProgress.h"

class TfrmProgress : public TProgressForm {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* owner = nullptr);

protected:
    void FormShow() override;
};
