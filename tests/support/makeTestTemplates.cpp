// Makes the template databases of the layer's empty database and of every country's test company on
// a run's server, as the first test that needs one would (TPgServer::LayerTemplate,
// ServerCompanyTemplate), but at the start of the run and off the tests' path: started by the run's
// set-up (pgTestServer.cpp) beside the server: "make_test_templates <folder>", the run's folder
// that ZOLBEK_TEST_SERVER names for the tests.
// A test that needs a template before it stands waits for it on the server's lock, as before.
#include "app/uCompanyTemplate.h"
#include "tests/support/tServerCompany.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ZOLBEK_BIN_DIR"))
        qputenv("ZOLBEK_BIN_DIR", ZOLBEK_BUILD_BIN_DIR);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_templates <folder of the run's server>\n");
        return 2;
    }
    qputenv("ZOLBEK_TEST_SERVER", argv[1]);
    QCoreApplication app(argc, argv);
    if (!TPgServer::Instance().Missing().isEmpty() || !TPgServer::Instance().Failure().isEmpty())
        return 0; // the tests say why
    // The layer's empty database first (made in a moment), then the Estonian company: most tests
    // use it.
    try {
        TPgServer::Instance().LayerTemplate();
        for (const char* country : {"EE", "FI", "PL", "UK"})
            ServerCompanyTemplate(QLatin1String(country));
    } catch (const std::exception& e) {
        // The server stopped, or a template failed: a test that needs it makes it and fails.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
