#pragma once

#include <string>
#include <string_view>

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

// The UNO side of the Calc link that more than one file needs (the backend and
// its tests). Internal: it exposes UNO types and is not part of the link's
// interface.
namespace rankora::calc {

// The C++ UNO environment of this process, bootstrapped on first use from the
// office's installation. Throws rankora::Error when it cannot be set up.
com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> localContext();

// The office's component context behind a connection text; throws the UNO
// exceptions of the resolver (NoConnectException when nobody listens).
com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> resolveOffice(
    const std::string& acceptText);

// A connection as soffice's --accept takes it ("pipe,name=rankora;urp;"),
// from what a user may have written: the same, with or without the last
// semicolon, or a whole UNO address ("uno:pipe,name=x;urp;StarOffice.ServiceManager",
// as the office's own connection setting holds it). An empty text gives the
// default.
std::string acceptText(std::string_view connection);

rtl::OUString toOUString(std::string_view s);
std::string toUtf8(const rtl::OUString& s);

}  // namespace rankora::calc
