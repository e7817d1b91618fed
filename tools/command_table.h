// The folivo commands, in the order `folivo help` lists them: one line each,
//
//   FOLIVO_COMMAND("name", SetUpNameCommand, "what it does, for the list")
//
// To add a command, write tools/<name>_command.cpp defining
// `CommandRun SetUpNameCommand(CLI::App& command)` in namespace folivo::cli
// (see tools/command.h) and add its line here. Read only by tools/cli.cpp,
// which defines FOLIVO_COMMAND before each inclusion.
FOLIVO_COMMAND("info", SetUpInfoCommand,
               "version, cross-reference form, repair, objects, pages, ID, encryption and "
               "permissions, Info, linearization")
FOLIVO_COMMAND("show", SetUpShowCommand,
               "an object (or the trailer) in PDF syntax, or a stream's data as stored or decoded")
FOLIVO_COMMAND("pages", SetUpPagesCommand, "each page's object, MediaBox, CropBox and rotation")
FOLIVO_COMMAND("check", SetUpCheckCommand,
               "read every object, stream and page, play every page's content; list problems")
FOLIVO_COMMAND("content", SetUpContentCommand, "a page's content, one operator a line")
FOLIVO_COMMAND("render", SetUpRenderCommand,
               "draw a page through the document API into a PNG or PPM image")
FOLIVO_COMMAND("tiles", SetUpTilesCommand,
               "paint a page's screen tiles as the viewer does (tile manager, engine thread); "
               "write each as PNG")
FOLIVO_COMMAND("edit", SetUpEditCommand,
               "open a file through the document API and save it to OUT: its bytes and an "
               "update, or (--full) rewritten whole")
FOLIVO_COMMAND("fonts", SetUpFontsCommand,
               "the fonts the pages use, as pdffonts lists them, with where the glyphs come from")
FOLIVO_COMMAND("clean-scan", SetUpCleanScanCommand,
               "find, straighten and clean the page in a photo; write it as PNG or JPEG")
FOLIVO_COMMAND("text", SetUpTextCommand, "the text of a page, or of every page, in content order or in reading order")
FOLIVO_COMMAND("paragraphs", SetUpParagraphsCommand,
               "the paragraphs of a page the paragraph editor offers: box, angle, alignment, "
               "lines, text")
FOLIVO_COMMAND("find", SetUpFindCommand,
               "find text as the viewer does: every hit, or one find-next, with its quadrilaterals")
FOLIVO_COMMAND("select", SetUpSelectCommand,
               "select text by a touch and a drag as the viewer does; its text, boxes, handles")
FOLIVO_COMMAND("structure", SetUpStructureCommand,
               "the tagged structure tree, or a page's part of it, with each marked content")
FOLIVO_COMMAND("annots", SetUpAnnotsCommand,
               "each page's comments with their replies: type, object, Rect, author, date, "
               "contents, colour, opacity, quadrilaterals")
FOLIVO_COMMAND("outline", SetUpOutlineCommand,
               "the outline as the bookmark panel walks it: titles, levels, pages and kinds")
FOLIVO_COMMAND("attachments", SetUpAttachmentsCommand,
               "the embedded files by folder, name and size; --save writes their bytes")
FOLIVO_COMMAND("permissions", SetUpPermissionsCommand,
               "what the viewer allows on the document, its annotations and its fields")
FOLIVO_COMMAND("annotate", SetUpAnnotateCommand,
               "add a highlight, underline, strike-out, ink, note or free-text comment to a page; write the file "
               "and an update to OUT")
FOLIVO_COMMAND("form", SetUpFormCommand,
               "the form's fields: name, kind, page, flags, value; or enter values as a user "
               "does (--set NAME=VALUE) and write the file and an update to OUT")
FOLIVO_COMMAND("view", SetUpViewCommand,
               "show a file's pages in a window (folivo-view): scroll, zoom, Ctrl+W closes")
FOLIVO_COMMAND("analytics", SetUpAnalyticsCommand,
               "usage analytics of this profile: consent, collector, what waits; on, off, clear "
               "or send")
FOLIVO_COMMAND("settings", SetUpSettingsCommand,
               "the settings a user may set, with their kinds and values; get, set or unset one")
