#pragma once
// A company database in a temporary folder for tests: an empty company of a country, made either
// from the built template archive beside the program (ZOLBEK_BIN_DIR) or directly from the schema
// and seeds for a fixed financial year. The folder is removed when the fixture goes.

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TDatabase;

class TTempCompany {
public:
    // The financial year of companies made directly, so tests do not depend on today's date.
    static constexpr int DefaultYear = 2014;

    // An empty company of the country ("EE", "FI", "PL", "UK") with a financial year for `year`,
    // opened.
    explicit TTempCompany(const QString& country = QStringLiteral("EE"), int year = DefaultYear);
    // An empty company extracted from the country's built template archive, opened.
    static std::unique_ptr<TTempCompany> FromTemplate(const QString& country);
    ~TTempCompany();

    TTempCompany(const TTempCompany&) = delete;
    TTempCompany& operator=(const TTempCompany&) = delete;

    const QString& Folder() const { return FFolder; }
    TDatabase& Db() { return *FDb; }
    // Closes and opens the connection again (e.g. after another connection wrote).
    void Reopen();

    // The program folder of the build (ZOLBEK_BIN_DIR, else the build's own); raises when unknown.
    static QString ProgramFolder();

private:
    struct TFromTemplate {};
    TTempCompany(TFromTemplate, const QString& country);
    void Open();

    QTemporaryDir FDir;
    QString FFolder;
    std::unique_ptr<TDatabase> FDb;
};
