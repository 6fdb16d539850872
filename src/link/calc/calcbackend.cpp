#include "link/calc/calcbackend.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/ConnectionSetupException.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/NoSuchElementException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/ustring.hxx>

#include "core/error.h"
#include "link/calc/calcbook.h"
#include "link/calc/calccells.h"
#include "link/calc/calcpictures.h"
#include "link/calc/unosession.h"
#include "link/conversions.h"
#include "link/namechoice.h"

namespace rankora {

namespace {

namespace css = com::sun::star;
using namespace calc;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using rtl::OUString;

// ---------------------------------------------------------------------------
// The backend

class CalcBackend final : public SpreadsheetBackend {
  public:
    explicit CalcBackend(std::string connection) : accept_(acceptText(connection)) {}

    ~CalcBackend() override {
        try {
            drop();
        } catch (...) {
        }
    }

    void connect() override {
        run("attach", [&] {});
    }

    void disconnect() override { drop(); }

    std::vector<std::string> books() override {
        return run("list the open books", [&] {
            std::vector<std::string> names;
            for (const Book& b : openBooks()) names.push_back(b.title);
            return names;
        });
    }

    std::string activeBook() override {
        return run("tell the current book", [&] { return currentBook().title; });
    }

    std::vector<SheetInfo> sheets() override {
        return run("list the sheets", [&] {
            const Reference<css::container::XIndexAccess> all =
                requiredAs<css::container::XIndexAccess>(currentBook().sheets(), "sheet list");
            std::vector<SheetInfo> out;
            const sal_Int32 n = all->getCount();
            for (sal_Int32 i = 0; i < n; ++i) {
                Reference<css::sheet::XSpreadsheet> sheet(all->getByIndex(i), UNO_QUERY);
                required(sheet, "sheet");
                out.push_back({nameOf(sheet), !isChartSheet(sheet)});
            }
            return out;
        });
    }

    std::string activeSheet() override {
        return run("tell the active sheet", [&] { return nameOf(currentBook().activeSheet()); });
    }

    void activateBook(const std::string& name) override {
        run("activate the book " + inQuotes(name), [&] {
            for (const Book& b : openBooks()) {
                if (sameName(b.title, name)) {
                    activateFrame(b.frame);
                    return;
                }
            }
            throw Error("There is no open book named " + inQuotes(name) + " in LibreOffice Calc");
        });
    }

    void activateSheet(const std::string& name) override {
        run("activate the sheet " + inQuotes(name), [&] {
            const Book book = currentBook();
            book.view()->setActiveSheet(findSheet(book, name));
        });
    }

    void addBook() override {
        run("create a new spreadsheet", [&] {
            Sequence<css::beans::PropertyValue> args(1);
            args.getArray()[0].Name = "Hidden";
            args.getArray()[0].Value <<= !officeShowsWindows();
            const Reference<css::lang::XComponent> component =
                desktop_->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
            Reference<css::frame::XModel> model(component, UNO_QUERY);
            if (!model.is()) throw Error("LibreOffice Calc did not create a new spreadsheet");
            const Reference<css::frame::XController> controller =
                required(model->getCurrentController(), "view of the new spreadsheet");
            activateFrame(controller->getFrame());
        });
    }

    std::string addSheetLast() override {
        return run("add a sheet", [&] {
            const Book book = currentBook();
            book.requireSheetsChangeable();
            const Reference<css::sheet::XSpreadsheets> sheets = book.sheets();
            const Sequence<OUString> existing = sheets->getElementNames();
            const auto taken = [&](const OUString& n) {
                return std::any_of(existing.begin(), existing.end(),
                                   [&](const OUString& e) { return e.equalsIgnoreAsciiCase(n); });
            };
            // As Calc names a sheet it inserts: the prefix, then the first
            // number from the new sheet count on that no sheet has.
            const OUString prefix = sheetPrefix();
            OUString name;
            for (sal_Int32 i = existing.getLength() + 1;; ++i) {
                name = prefix + OUString::number(i);
                if (!taken(name)) break;
            }
            const auto count =
                static_cast<sal_Int16>(std::min<sal_Int32>(existing.getLength(), 32767));
            sheets->insertNewByName(name, count);
            Reference<css::sheet::XSpreadsheet> sheet(sheets->getByName(name), UNO_QUERY);
            book.view()->setActiveSheet(required(sheet, "new sheet"));
            return toUtf8(name);
        });
    }

    void renameActiveSheet(const std::string& name) override {
        run("name the sheet " + inQuotes(name), [&] {
            const Book book = currentBook();
            book.requireSheetsChangeable();
            const Reference<css::sheet::XSpreadsheet> sheet = book.activeSheet();
            const Reference<css::container::XNamed> named =
                requiredAs<css::container::XNamed>(sheet, "sheet name");
            const OUString wanted = toOUString(name);
            const OUString current = named->getName();
            if (wanted == current) return;
            if (const std::string problem = sheetNameProblem(wanted); !problem.empty())
                throw Error(problem);
            for (const OUString& other : book.sheets()->getElementNames()) {
                if (other != current && other.equalsIgnoreAsciiCase(wanted))
                    throw Error("The book " + inQuotes(book.title) + " already has a sheet named " +
                                inQuotes(toUtf8(other)));
            }
            named->setName(wanted);
            // Calc ignores a name it does not take instead of failing.
            if (named->getName() != wanted)
                throw Error("LibreOffice Calc refused the sheet name " + inQuotes(name));
        });
    }

    CellRange usedRange() override {
        return run("find the used cells", [&] {
            const Reference<css::sheet::XSpreadsheet> sheet = currentBook().activeSheet();
            const Reference<css::sheet::XSheetCellCursor> cursor =
                required(sheet->createCursor(), "cell cursor");
            const Reference<css::sheet::XUsedAreaCursor> used =
                requiredAs<css::sheet::XUsedAreaCursor>(cursor, "used area");
            used->gotoStartOfUsedArea(false);
            used->gotoEndOfUsedArea(true);
            const css::table::CellRangeAddress a =
                requiredAs<css::sheet::XCellRangeAddressable>(cursor, "cell range address")
                    ->getRangeAddress();
            const CellRange r{a.StartColumn + 1, a.EndColumn + 1, a.StartRow + 1, a.EndRow + 1};
            // An empty sheet has A1 as its used area.
            if (r.firstCol == r.lastCol && r.firstRow == r.lastRow) {
                const Reference<css::table::XCell> cell =
                    sheet->getCellByPosition(a.StartColumn, a.StartRow);
                if (!cell.is() || cell->getType() == css::table::CellContentType_EMPTY)
                    return CellRange{};
            }
            return r;
        });
    }

    DenseValueBlock readRange(const CellRange& range) override {
        return run("read the cells " + rangeText(range), [&] {
            const Book book = currentBook();
            const Reference<css::table::XCellRange> cells = cellRange(book, range);
            const Sequence<Sequence<Any>> data =
                requiredAs<css::sheet::XCellRangeData>(cells, "cell data")->getDataArray();
            const std::int32_t rows = range.lastRow - range.firstRow + 1;
            const std::int32_t cols = range.lastCol - range.firstCol + 1;
            if (data.getLength() != rows)
                throw Error("LibreOffice Calc gave a block of the wrong size for " +
                            rangeText(range));
            DenseValueBlock block(rows, cols);
            bool emptyTexts = false;
            bool numbers = false;
            std::vector<std::pair<std::int32_t, std::int32_t>> errors;
            for (std::int32_t r = 0; r < rows; ++r) {
                const Sequence<Any>& line = data[r];
                if (line.getLength() != cols)
                    throw Error("LibreOffice Calc gave a block of the wrong size for " +
                                rangeText(range));
                for (std::int32_t c = 0; c < cols; ++c) {
                    const Any& v = line[c];
                    CellValue& cell = block.ref(r + 1, c + 1);
                    switch (v.getValueTypeClass()) {
                        case css::uno::TypeClass_DOUBLE: {
                            double d = 0.0;
                            v >>= d;
                            cell = CellValue::makeNumber(d);
                            numbers = true;
                            break;
                        }
                        case css::uno::TypeClass_STRING: {
                            OUString s;
                            v >>= s;
                            // An empty text is an empty cell or a formula
                            // giving ""; queryEmptyCells tells them apart below.
                            cell = CellValue::makeText(toUtf8(s));
                            emptyTexts = emptyTexts || s.isEmpty();
                            break;
                        }
                        case css::uno::TypeClass_VOID:
                            // Calc hands an error cell over as no value.
                            errors.emplace_back(r, c);
                            break;
                        default:
                            cell = CellValue::makeText(toUtf8(v.getValueTypeName()));
                            break;
                    }
                }
            }
            if (emptyTexts) markEmptyCells(cells, range, block);
            if (numbers) markDatesAndLogicals(book, cells, range, block);
            for (const auto& [r, c] : errors) {
                Reference<css::text::XTextRange> text(cells->getCellByPosition(c, r), UNO_QUERY);
                block.set(r + 1, c + 1,
                          CellValue::makeError(text.is() ? toUtf8(text->getString()) : "#N/A"));
            }
            return block;
        });
    }

    LinkCapabilities capabilities() const override {
        LinkCapabilities c;
        c.placesPictures = true;
        c.formatsBlocks = true;
        return c;
    }

    void writeRange(const CellRange& range, const ValueBlock& values,
                    const BlockFormat& format) override {
        const Sequence<Sequence<Any>> data = dataArray(range, values);
        run("write the cells " + rangeText(range), [&] {
            const Book book = currentBook();
            book.requireCellsChangeable(book.activeSheet());
            const Reference<css::table::XCellRange> cells = cellRange(book, range);
            writeCells(cells, data, formatKey(book, format.numberFormat));
            formatBlock(book, cells, format);
        });
    }

    void writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                               const BlockFormat& format, const SheetPicture& picture) override {
        const Sequence<Sequence<Any>> data = dataArray(range, values);
        if (picture.col < 1 || picture.row < 1)
            throw Error("The picture needs a cell of the sheet to be placed at");
        const std::string anchorText = cellAddress(picture.col, picture.row);
        const css::awt::Size size = shownSize(picture);
        if (!looksLikePng(picture.png))
            throw Error("The picture could not be read: it is not a PNG image");
        const Sequence<sal_Int8> bytes(reinterpret_cast<const sal_Int8*>(picture.png.data()),
                                       static_cast<sal_Int32>(picture.png.size()));
        run("write the cells " + rangeText(range) + " with the picture at " + anchorText, [&] {
            const Book book = currentBook();
            const Reference<css::sheet::XSpreadsheet> sheet = book.activeSheet();
            book.requireCellsChangeable(sheet);
            const Reference<css::table::XCellRange> cells = cellRange(book, range);
            const Reference<css::table::XCellRange> anchorCell =
                cellRange(book, {picture.col, picture.col, picture.row, picture.row});
            const sal_Int32 key = formatKey(book, format.numberFormat);

            // Everything that may fail without changing the sheet comes
            // first: the graphic, the shape and where it goes.
            const Reference<css::graphic::XGraphic> graphic = readGraphic(context_, bytes);
            const Reference<css::drawing::XShape> shape = requiredAs<css::drawing::XShape>(
                requiredAs<css::lang::XMultiServiceFactory>(book.model, "shape factory")
                    ->createInstance("com.sun.star.drawing.GraphicObjectShape"),
                "picture shape");
            const Reference<css::beans::XPropertySet> shapeProps =
                requiredAs<css::beans::XPropertySet>(shape, "picture properties");
            shapeProps->setPropertyValue("Graphic", Any(graphic));
            css::awt::Point position;
            if (!(requiredAs<css::beans::XPropertySet>(anchorCell, "cell properties")
                      ->getPropertyValue("Position") >>= position))
                throw Error("LibreOffice Calc gave no position of the cell " + anchorText);
            shape->setSize(size);
            shape->setPosition(position);
            const Reference<css::drawing::XShapes> page = drawPage(sheet);

            // Then the sheet changes: the shape is added, and taken away again
            // when anything after it fails, so a failure leaves neither the
            // picture nor the values (the values go last).
            // A picture of ours from an earlier save at this cell (or at the
            // column replacesCol of its row) is replaced once the new one is
            // in place.
            std::vector<Reference<css::drawing::XShape>> earlier =
                picturesAt(page, picture.name, anchorCell);
            if (picture.replacesCol > 0 && picture.replacesCol <= kMaxSheetColumns)
                for (Reference<css::drawing::XShape>& old :
                     picturesAt(page, picture.name,
                                cellRange(book, {picture.replacesCol, picture.replacesCol,
                                                 picture.row, picture.row})))
                    earlier.push_back(std::move(old));
            page->add(shape);
            try {
                shapeProps->setPropertyValue("Anchor", Any(anchorCell->getCellByPosition(0, 0)));
                shapeProps->setPropertyValue("Name", Any(toOUString(picture.name)));
                shapeProps->setPropertyValue("Description", Any(toOUString(picture.description)));
                const Reference<css::beans::XPropertySetInfo> info =
                    shapeProps->getPropertySetInfo();
                if (info.is() && info->hasPropertyByName("Title"))
                    shapeProps->setPropertyValue("Title", Any(toOUString(picture.name)));
                writeCells(cells, data, key);
                formatBlock(book, cells, format);  // the picture moves with its cell
            } catch (...) {
                try {
                    page->remove(shape);
                } catch (...) {
                    // The office went away; the first failure is the one to tell.
                }
                throw;
            }
            for (const Reference<css::drawing::XShape>& old : earlier) page->remove(old);
        });
    }

  private:
    // Runs one operation against the office, attached first, and turns every
    // failure of UNO into an Error. A runtime failure (the office went away,
    // the bridge broke) drops the connection, so the next operation attaches
    // afresh.
    template <class F>
    auto run(const std::string& action, F&& steps) -> decltype(steps()) {
        try {
            ensureAttached();
            return steps();
        } catch (const css::lang::DisposedException&) {
            drop();
            throw Error("The connection to LibreOffice Calc (" + accept_ +
                        ") was lost during the operation. Start Calc listening again if it was "
                        "closed (" +
                        calcListenCommand(accept_) + "); the next command reconnects.");
        } catch (const css::uno::RuntimeException& e) {
            drop();
            throw Error(describe(action, e, cppu::getCaughtException()));
        } catch (const css::uno::Exception& e) {
            throw Error(describe(action, e, cppu::getCaughtException()));
        }
    }

    static std::string describe(const std::string& action, const css::uno::Exception& e,
                                const Any& caught) {
        std::string text = "LibreOffice Calc could not " + action;
        const std::string message = toUtf8(e.Message);
        const std::string type = toUtf8(caught.getValueTypeName());
        // Many of the office's messages are only a source location.
        const bool onlyLocation = message.empty() || message.rfind("at ", 0) == 0;
        if (!onlyLocation) text += ": " + message;
        if (!type.empty()) text += " (" + type + ")";
        return text;
    }

    // Makes sure the connection works: an earlier one is tried once and
    // replaced when the office behind it went away.
    void ensureAttached() {
        if (desktop_.is()) {
            try {
                desktop_->getFrames();
                return;
            } catch (const css::uno::RuntimeException&) {
                drop();
            }
        }
        attach();
    }

    void attach() {
        Reference<css::uno::XComponentContext> context;
        const std::string badText = "The connection text \"" + accept_ +
                                    "\" is not one LibreOffice understands; it looks like " +
                                    std::string(kDefaultCalcConnection);
        try {
            context = calc::resolveOffice(accept_);
        } catch (const css::connection::NoConnectException&) {
            throw Error(
                "No LibreOffice Calc is listening on \"" + accept_ +
                "\". Start Calc so that Rankora can attach to it: " + calcListenCommand(accept_));
        } catch (const css::connection::ConnectionSetupException& e) {
            throw Error(badText + " (" + toUtf8(e.Message) + ")");
        } catch (const css::lang::IllegalArgumentException& e) {
            throw Error(badText + " (" + toUtf8(e.Message) + ")");
        }
        if (!context.is())
            throw Error("The program listening on \"" + accept_ + "\" is not LibreOffice");
        desktop_ = css::frame::Desktop::create(context);
        context_ = context;
    }

    void drop() {
        desktop_.clear();
        context_.clear();
    }

    // The open spreadsheet documents in the order they were opened (the order
    // of the desktop's frames), each once.
    std::vector<Book> openBooks() {
        std::vector<Book> out;
        const Reference<css::container::XIndexAccess> frames(
            required(desktop_->getFrames(), "window list"), UNO_QUERY);
        if (!frames.is()) return out;
        const sal_Int32 n = frames->getCount();
        for (sal_Int32 i = 0; i < n; ++i) {
            Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
            const Reference<css::frame::XModel> model = modelOfFrame(frame);
            if (!model.is() || !isSpreadsheet(model)) continue;
            const bool seen = std::any_of(out.begin(), out.end(),
                                          [&](const Book& b) { return b.model == model; });
            if (!seen) out.push_back({bookName(model), model, frame});
        }
        return out;
    }

    // The office's current spreadsheet document. Documents loaded without a
    // window (as a headless office loads them) are not current until a frame
    // is activated; then the active frame, else the newest document, stands in.
    Book currentBook() {
        Reference<css::frame::XModel> current(desktop_->getCurrentComponent(), UNO_QUERY);
        if (!current.is() || !isSpreadsheet(current))
            current = modelOfFrame(desktop_->getActiveFrame());
        const std::vector<Book> all = openBooks();
        if (all.empty())
            throw Error(
                "No spreadsheet is open in LibreOffice Calc. Open or create one there first.");
        if (current.is() && isSpreadsheet(current)) {
            for (const Book& b : all)
                if (b.model == current) return b;
        }
        return all.back();
    }

    void activateFrame(const Reference<css::frame::XFrame>& frame) {
        required(frame, "window for the book");
        frame->activate();
        desktop_->setActiveFrame(frame);
        // A desktop Calc also brings the window to the front, as Excel does.
        const Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
        if (window.is() && window->isVisible()) {
            const Reference<css::awt::XTopWindow> top(window, UNO_QUERY);
            if (top.is()) top->toFront();
        }
    }

    // Whether the office can show a document: a desktop Calc has a window on
    // screen (a document or the Start Center); a headless office has none and
    // must load documents hidden, or the load fails.
    bool officeShowsWindows() {
        const Reference<css::container::XIndexAccess> frames(desktop_->getFrames(), UNO_QUERY);
        if (!frames.is()) return false;
        const sal_Int32 n = frames->getCount();
        for (sal_Int32 i = 0; i < n; ++i) {
            const Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
            if (!frame.is()) continue;
            const Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
            if (window.is() && window->isVisible()) return true;
        }
        return false;
    }

    // The prefix of the names Calc gives new sheets: the user's setting, else
    // Calc's own default.
    OUString sheetPrefix() {
        try {
            const Reference<css::lang::XMultiServiceFactory> provider =
                css::configuration::theDefaultProvider::get(context_);
            Sequence<Any> args(1);
            css::beans::PropertyValue path;
            path.Name = "nodepath";
            path.Value <<= OUString("/org.openoffice.Office.Calc/Defaults/Sheet");
            args.getArray()[0] <<= path;
            const Reference<css::container::XNameAccess> node(
                provider->createInstanceWithArguments(
                    "com.sun.star.configuration.ConfigurationAccess", args),
                UNO_QUERY);
            OUString prefix;
            if (node.is() && (node->getByName("SheetPrefix") >>= prefix) && !prefix.isEmpty())
                return prefix;
        } catch (const css::uno::RuntimeException&) {
            throw;
        } catch (const css::uno::Exception&) {
            // No such setting in this office: its default applies.
        }
        return "Sheet";
    }

    Reference<css::sheet::XSpreadsheet> findSheet(const Book& book, const std::string& name) {
        const Reference<css::sheet::XSpreadsheets> sheets = book.sheets();
        for (const OUString& n : sheets->getElementNames()) {
            if (sameName(toUtf8(n), name)) {
                Reference<css::sheet::XSpreadsheet> sheet(sheets->getByName(n), UNO_QUERY);
                return required(sheet, "sheet");
            }
        }
        throw Error("There is no sheet named " + inQuotes(name) + " in the book " +
                    inQuotes(book.title));
    }

    // The rectangle of the book's active sheet, refused with a clear message
    // when it reaches beyond the sheet (Calc's sheets may be smaller than
    // Excel's: 1024 columns unless its large sheets are switched on).
    Reference<css::table::XCellRange> cellRange(const Book& book, const CellRange& range) {
        const Reference<css::sheet::XSpreadsheet> sheet = book.activeSheet();
        const css::table::CellRangeAddress whole =
            requiredAs<css::sheet::XCellRangeAddressable>(sheet, "sheet size")->getRangeAddress();
        if (range.empty() || range.firstCol < 1 || range.firstRow < 1 ||
            range.lastCol - 1 > whole.EndColumn || range.lastRow - 1 > whole.EndRow)
            throw Error("The cell range " + rangeText(range) +
                        " lies beyond the last cell of the sheet in LibreOffice Calc (" +
                        cellAddress(whole.EndColumn + 1, whole.EndRow + 1) + ")");
        const css::table::CellRangeAddress a = toAddress(range);
        return required(
            sheet->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow),
            "cell range");
    }

    std::string accept_;
    Reference<css::uno::XComponentContext> context_;
    Reference<css::frame::XDesktop2> desktop_;
};

}  // namespace

std::string calcListenCommand(std::string_view connection) {
    return "soffice --calc --accept=\"" + acceptText(connection) + "\"";
}

std::shared_ptr<SpreadsheetBackend> makeCalcBackend(std::string connection) {
    return std::make_shared<CalcBackend>(std::move(connection));
}

}  // namespace rankora
