#pragma once
// Drolm's threads: TupdThread downloads and proves the archive, TManagerThread waits for it and for
// the end of Zolbek and has TZipThread install, TWaitThread removes a waiting notice once Zolbek has
// ended. Each works on the main window's shared state and ends by itself.

#include <QThread>

class TfrmZolbekUpdMain;

class TupdThread : public QThread {
public:
    explicit TupdThread(TfrmZolbekUpdMain& form) : FForm(form) {}

protected:
    void run() override;

private:
    TfrmZolbekUpdMain& FForm;
};

class TManagerThread : public QThread {
public:
    TManagerThread(TfrmZolbekUpdMain& form, QThread& download) : FForm(form), FDownload(download) {}

protected:
    void run() override;

private:
    void InstallPath();
    TfrmZolbekUpdMain& FForm;
    QThread& FDownload;
};

class TWaitThread : public QThread {
public:
    explicit TWaitThread(TfrmZolbekUpdMain& form) : FForm(form) {}

protected:
    void run() override;

private:
    TfrmZolbekUpdMain& FForm;
};

class TZipThread : public QThread {
public:
    explicit TZipThread(TfrmZolbekUpdMain& form) : FForm(form) {}

protected:
    void run() override;

private:
    TfrmZolbekUpdMain& FForm;
};
