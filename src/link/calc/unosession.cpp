#include "link/calc/unosession.h"

#include <mutex>

#include <signal.h>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "core/error.h"
#include "link/calc/calcbackend.h"
#include "link/namechoice.h"

namespace rankora::calc {

namespace css = com::sun::star;
using css::uno::Reference;
using rtl::OString;
using rtl::OUString;

namespace {
std::string trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}
// The UNO runtime writes to the office's pipe or socket without guarding
// against SIGPIPE (the office itself ignores it). A write to an office that
// has just died would end this program; ignored, it fails with an error that
// the bridge turns into an exception. A handler someone else installed stays.
void ignoreBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}
}  // namespace

OUString toOUString(std::string_view s) {
    return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

std::string toUtf8(const OUString& s) {
    const OString o = OUStringToOString(s, RTL_TEXTENCODING_UTF8);
    return std::string(o.getStr(), static_cast<std::size_t>(o.getLength()));
}

std::string acceptText(std::string_view connection) {
    std::string t = trimmed(connection);
    if (t.empty()) return std::string(kDefaultCalcConnection);
    if (t.size() >= 4 && sameName(std::string_view(t).substr(0, 4), "uno:")) t.erase(0, 4);
    const std::size_t first = t.find(';');
    const std::string link = trimmed(std::string_view(t).substr(0, first));
    std::string protocol;
    if (first != std::string::npos) {
        const std::size_t second = t.find(';', first + 1);
        protocol = trimmed(std::string_view(t).substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    }
    if (protocol.empty()) protocol = "urp";
    return link + ";" + protocol + ";";
}

// Without URE_BOOTSTRAP pointing at the office's fundamentalrc the environment
// lacks the office's types, and creating the desktop crashes instead of
// failing. The context is never released: tearing UNO down at exit races with
// the bridge threads.
Reference<css::uno::XComponentContext> localContext() {
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext>* context = nullptr;
    const std::lock_guard<std::mutex> lock(mutex);
    if (context != nullptr) return *context;
    const std::string program = RANKORA_LIBREOFFICE_PROGRAM_DIR;
    const std::string failed =
        "The LibreOffice installation that Rankora was built for (" + program + ") cannot be used";
    ignoreBrokenPipes();
    Reference<css::uno::XComponentContext> made;
    try {
        OUString value;
        if (!rtl::Bootstrap::get("URE_BOOTSTRAP", value))
            rtl::Bootstrap::set("URE_BOOTSTRAP",
                                toOUString("vnd.sun.star.pathname:" + program + "/fundamentalrc"));
        made = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const cppu::BootstrapException& e) {
        throw Error(failed + ": " + toUtf8(e.getMessage()));
    } catch (const css::uno::Exception& e) {
        throw Error(failed + ": " + toUtf8(e.Message));
    }
    if (!made.is()) throw Error(failed);
    context = new Reference<css::uno::XComponentContext>(made);
    return *context;
}

Reference<css::uno::XComponentContext> resolveOffice(const std::string& acceptText) {
    const Reference<css::bridge::XUnoUrlResolver> resolver =
        css::bridge::UnoUrlResolver::create(localContext());
    const Reference<css::uno::XInterface> remote =
        resolver->resolve(toOUString("uno:" + acceptText + "StarOffice.ComponentContext"));
    return Reference<css::uno::XComponentContext>(remote, css::uno::UNO_QUERY);
}

}  // namespace rankora::calc
