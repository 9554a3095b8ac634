/*
 * Implements the pimtool command line. run picks a command by the first argument and passes the
 * remaining arguments to pack, unpack, info, trailer or append. Each command parses its own
 * arguments, prints its report to out and its warnings to err, and returns 0. Argument and input
 * mistakes are thrown as Refusal through refuse. Library failures arrive as Error. run turns
 * either of these, or an allocation failure, into one "pimtool: " line on err and status 1.
 * list_warnings, list_summary and describe_images are shared by the commands that make or inspect
 * lists.
 */
#include "pimtool/cli.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "pimtool/picture.h"
#include "pimtool/pim.h"
#include "pimtool/png_io.h"
#include "pimtool/trailer.h"

namespace pimtool {

namespace {

// Printed to out when help is asked for, and to err (with status 1) when no command or an unknown
// command is given.
constexpr const char* kUsage =
    "Usage:\n"
    "  pimtool pack [--type bkg|ast|ltr|rtl|pim] [--dither fs|ordered|none] [--stretch]\n"
    "               OUT IN.png [IN.png ...]\n"
    "      Packs PNG pictures into an image-list file. The pictures are brought to the game's\n"
    "      four greys (Floyd-Steinberg dithering unless told otherwise; --stretch spreads the\n"
    "      whole brightness range over the greys, white becoming the lightest); pixels with\n"
    "      alpha below 128 are transparent. bkg: one 640 x 480 picture, stored as three\n"
    "      stripes. ast, ltr, rtl, pim: one image per picture, with a mask and 8 blank pixels\n"
    "      before every row. Without --type, OUT's extension (.BKG .AST .LTR .RTL .PIM) says.\n"
    "  pimtool unpack LIST OUTPREFIX\n"
    "      One PNG per image, OUTPREFIX_1.png ..., as the game's palette shows it (transparent\n"
    "      where the mask is clear); a background becomes the one picture OUTPREFIX.png.\n"
    "  pimtool info FILE\n"
    "      Type, version and images of an image-list file, or the trailer blocks at the end\n"
    "      of the game's executable.\n"
    "  pimtool trailer OUT BLOCK1 ... BLOCK6\n"
    "      Chains six image-list files into a data trailer: the unused image (type 2.1), the\n"
    "      left-to-right vehicles (.LTR), the right-to-left vehicles (.RTL), the ground\n"
    "      targets (.AST), the battlefield picture and the opening picture (.BKG).\n"
    "  pimtool append EXE TRAILER\n"
    "  pimtool append EXE BLOCK1 ... BLOCK6\n"
    "      Puts a trailer at the end of the executable, replacing the one already there.\n";

// Has no base class, so the catch (const Error&) blocks inside the commands never swallow a
// refusal; only run's handler catches it.
struct Refusal {
    std::string message;
};

// Never returns, so callers can use it where a value or a return would otherwise be needed, as in
// take_value.
[[noreturn]] void refuse(const std::string& message) {
    throw Refusal{message};
}

// Takes its argument by value and uppercases each byte; the cast to unsigned char keeps
// std::toupper defined for bytes above 127.
std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Returns the text after the last dot, uppercased, or "" when the dot belongs to a directory name.
// Example: "out/a.bkg" gives "BKG", "v1.2/list" gives "", and "list." gives "".
std::string extension_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    return upper(path.substr(dot + 1));
}

// Matches the uppercased extension against the five types' extensions in turn; no match, including
// an empty extension, gives nullopt.
std::optional<FileType> type_from_extension(const std::string& path) {
    const std::string ext = extension_of(path);
    for (FileType t : {FileType::kGeneral, FileType::kBackground, FileType::kLeftToRight,
                       FileType::kRightToLeft, FileType::kGroundTargets}) {
        if (ext == type_info(t).extension) {
            return t;
        }
    }
    return std::nullopt;
}

// Example: plural(1, "image") is "1 image"; plural(0, "image") and plural(3, "image") end in
// "images".
std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Lists the present planes in index order, naming the mask plane "mask" and plane p "colour p-1"
// (plane 3 prints as "colour 2"); "none" when no plane is present.
std::string planes_text(const Image& image) {
    std::string s;
    for (int p = 0; p < kPlaneCount; ++p) {
        if (image.has(p)) {
            s += s.empty() ? "" : ", ";
            s += p == kMaskPlane ? "mask" : "colour " + std::to_string(p - 1);
        }
    }
    return s.empty() ? "none" : s;
}

// What the game would make of a list of this type: one line per doubt. `reread`: for a
// background, whether the game reads it back from its file when it cannot hold it in expanded
// memory (every background but the trailer's opening picture).
std::vector<std::string> list_warnings(const ImageList& list, bool reread = true) {
    std::vector<std::string> warnings;
    // An empty list is reported but still goes through the type checks below.
    if (list.images.empty()) {
        warnings.push_back("the list is empty; the game counts that as a failed load");
    }
    // A structural problem ends the checks, so background notes appear only for a background the
    // game can show.
    if (list.type == FileType::kBackground) {
        const std::string problem = background_problem(list.images);
        if (!problem.empty()) {
            warnings.push_back("the game cannot show this as a background: " + problem);
            return warnings;
        }
        for (const std::string& note : background_notes(list.images, reread)) {
            warnings.push_back(note);
        }
        return warnings;
    }
    // Sprite-type checks run per image; one image can collect several warnings, each prefixed with
    // its 1-based number.
    for (size_t n = 0; n < list.images.size(); ++n) {
        const Image& im = list.images[n];
        const std::string which = "image " + std::to_string(n + 1);
        if (!im.has(kMaskPlane)) {
            warnings.push_back(which + " has no mask: the game does not draw it at all");
        }
        if (!lead_byte_blank(im)) {
            warnings.push_back(which +
                               ": its first 8 pixels are not blank; the game's drawing "
                               "expects a blank first byte in every row");
        }
        if (im.has(3) || im.has(4)) {
            warnings.push_back(
                which +
                " has colour plane 2 or 3: the game draws those in the foreground layer, over "
                "blasts and bombs, and clears that layer around the image within its "
                "rectangle; as the image moves it leaves those pixels behind, because the "
                "background the game repairs holds colour planes 0 and 1 only");
        }
        // The height limit is checked only for the two vehicle types; a 98-row .AST image draws no
        // warning.
        if ((list.type == FileType::kLeftToRight || list.type == FileType::kRightToLeft) &&
            im.height > 97) {
            warnings.push_back(which + " is " + std::to_string(im.height) +
                               " rows high; vehicles above 97 rows all fly along the top "
                               "of the first level's altitude band");
        }
    }
    return warnings;
}

// One line per image, numbered from 1 and prefixed with indent so callers can nest it under a
// block heading.
void describe_images(const ImageList& list, const std::string& indent, std::ostream& out) {
    for (size_t n = 0; n < list.images.size(); ++n) {
        const Image& im = list.images[n];
        out << indent << n + 1 << ": width " << im.width << ", pitch " << im.pitch << ", height "
            << im.height << "; planes: " << planes_text(im) << "\n";
    }
}

// The version in the summary is fixed text, not read from the list.
std::string list_summary(const ImageList& list) {
    const TypeInfo& t = type_info(list.type);
    return std::string(t.kind) + " (type " + t.value + ", *." + t.extension + "), version 1.2, " +
           plural(list.images.size(), "image");
}

// ---- Commands ----------------------------------------------------------------------------

int pack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Options may be written "--type=bkg" or "--type bkg". The split at the first '=' happens only
    // for arguments starting with "--", so a file named "a=b.png" stays whole. Every argument that
    // is not an option is collected in order, and the first of them is the output.
    std::optional<FileType> type;
    PackOptions options;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        const size_t eq = a.find('=');
        const bool is_option = a.rfind("--", 0) == 0;
        if (is_option && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        // With "=" the inline value is used; otherwise the next argument is consumed and i
        // advanced past it. Example: "--dither none" makes i skip "none", so it is not taken as a
        // file.
        auto take_value = [&]() {
            if (eq != std::string::npos) {
                return value;
            }
            if (i + 1 >= args.size()) {
                refuse(a + " needs a value");
            }
            return args[++i];
        };
        if (a == "--type") {
            const std::string v = take_value();
            type = type_from_name(v);
            if (!type) {
                refuse("unknown type '" + v + "'; the types are bkg, ast, ltr, rtl and pim");
            }
        } else if (a == "--dither") {
            const std::string v = take_value();
            if (v == "fs" || v == "floyd-steinberg") {
                options.dither = Dither::kFloydSteinberg;
            } else if (v == "ordered") {
                options.dither = Dither::kOrdered;
            } else if (v == "none") {
                options.dither = Dither::kNone;
            } else {
                refuse("unknown dithering '" + v + "'; choose fs, ordered or none");
            }
        } else if (a == "--stretch") {
            options.stretch = true;
        } else if (is_option) {
            refuse("unknown option " + args[i] + " for pack");
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() < 2) {
        refuse("pack needs an output file and at least one PNG picture");
    }
    const std::string output = files.front();
    files.erase(files.begin());
    // An explicit --type wins over the extension; a clash only warns. Example: "--type ast
    // OUT.BKG" writes a ground-target list and warns that the game looks for *.AST.
    const std::optional<FileType> by_extension = type_from_extension(output);
    if (!type) {
        if (!by_extension) {
            refuse("give the type with --type: " + output +
                   " has none of the extensions .BKG .AST .LTR .RTL .PIM");
        }
        type = by_extension;
    } else if (by_extension && by_extension != type) {
        err << "pimtool: warning: " << output << " will hold a " << type_info(*type).kind
            << " list; the game looks for those in *." << type_info(*type).extension << " files\n";
    }

    ImageList list;
    list.type = *type;
    // A background takes exactly one picture, which stripes_from_picture splits into the list's
    // images.
    if (*type == FileType::kBackground) {
        if (files.size() != 1) {
            refuse("a background is made of exactly one 640 x 480 picture, not " +
                   std::to_string(files.size()));
        }
        try {
            list.images = stripes_from_picture(read_png(files[0]), options);
        } catch (const Error& e) {
            const std::string what = e.what();
            refuse(what.rfind(files[0], 0) == 0 ? what : files[0] + ": " + what);
        }
    } else {
        for (const std::string& file : files) {
            try {
                list.images.push_back(sprite_from_picture(read_png(file), options));
            } catch (const Error& e) {
                const std::string what = e.what();
                refuse(what.rfind(file, 0) == 0 ? what : file + ": " + what);
            }
        }
    }
    // Warnings are printed but never stop the write.
    for (const std::string& w : list_warnings(list)) {
        err << "pimtool: warning: " << w << "\n";
    }
    const std::vector<uint8_t> bytes = write_list(list);
    write_file(output, bytes);
    // The byte count reported is that of the encoded list, as written to the output file.
    out << output << ": " << list_summary(list) << ", " << bytes.size() << " bytes\n";
    return 0;
}

int unpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        refuse("unpack needs an image-list file and an output prefix");
    }
    const std::string& input = args[0];
    const std::string& prefix = args[1];
    ImageList list;
    try {
        list = read_list(read_file(input));
    } catch (const Error& e) {
        const std::string what = e.what();
        refuse(what.rfind(input, 0) == 0 ? what : input + ": " + what);
    }
    // Refused before anything is written, so an empty list produces no PNG files.
    if (list.images.empty()) {
        refuse(input + ": the list holds no images");
    }
    // A sound background becomes the single picture prefix.png; otherwise it is warned about and
    // falls through to one PNG per image.
    if (list.type == FileType::kBackground) {
        const std::string problem = background_problem(list.images);
        if (problem.empty()) {
            const std::string name = prefix + ".png";
            write_png(name, picture_from_stripes(list.images));
            out << name << ": the background, 640 x 480\n";
            return 0;
        }
        err << "pimtool: warning: " << input << ": not a background the game can show (" << problem
            << "); each image unpacked alone\n";
    }
    for (size_t n = 0; n < list.images.size(); ++n) {
        const Image& im = list.images[n];
        const std::string name = prefix + "_" + std::to_string(n + 1) + ".png";
        // The first 8 pixels are dropped only when the image has a mask, is wider than the lead,
        // and that lead is blank. Masked images failing this keep those pixels and are warned
        // about; unmasked images keep them silently.
        const bool lead = im.has(kMaskPlane) && im.width > kLeadPixels && lead_byte_blank(im);
        if (im.has(kMaskPlane) && !lead) {
            err << "pimtool: warning: image " << n + 1
                << ": no blank lead byte; unpacked with its first 8 pixels (packing the PNG "
                   "adds 8 more)\n";
        }
        const Picture picture = picture_from_image(im, lead);
        // Empty images are skipped but keep their number, so the files written can have gaps, e.g.
        // _1.png and _3.png.
        if (picture.width == 0 || picture.height == 0) {
            err << "pimtool: warning: image " << n + 1 << " holds no pixels; no " << name
                << " written\n";
            continue;
        }
        write_png(name, picture);
        out << name << ": image " << n + 1 << ", " << picture.width << " x " << picture.height
            << "\n";
    }
    return 0;
}

int info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        refuse("info needs one file");
    }
    const std::string& input = args[0];
    const std::vector<uint8_t> file = read_file(input);
    // A file ending in a trailer is described block by block; only otherwise is it read as a
    // single list.
    if (find_trailer(file)) {
        const std::vector<TrailerBlock> blocks = walk_trailer(file);
        // The trailer size is counted from the first block's start to the end of the file.
        out << input << ": " << file.size() << " bytes, ending with a data trailer of 6 blocks ("
            << file.size() - blocks.front().start << " bytes from byte " << blocks.front().start
            << ")\n";
        for (int i = 0; i < kTrailerBlocks; ++i) {
            const TrailerBlock& b = blocks[i];
            out << "  block " << i + 1 << ", " << kTrailerContents[i] << ": byte " << b.start
                << ", " << b.length << " bytes; " << list_summary(b.list) << "\n";
            describe_images(b.list, "    ", out);
            // The opening picture (block 6) is always copied, never read back.
            for (const std::string& w : list_warnings(b.list, i != kTrailerBlocks - 1)) {
                err << "pimtool: warning: block " << i + 1 << ": " << w << "\n";
            }
        }
        return 0;
    }
    // read_list reports in used how many bytes the list took, so trailing bytes can be reported
    // rather than parsed.
    size_t used = 0;
    ImageList list;
    try {
        list = read_list(file, &used);
    } catch (const Error& e) {
        refuse(input + ": " + e.what());
    }
    out << input << ": " << list_summary(list) << ", " << used << " bytes\n";
    describe_images(list, "  ", out);
    if (used < file.size()) {
        out << "  " << file.size() - used << " more bytes follow the list (not read)\n";
    }
    for (const std::string& w : list_warnings(list)) {
        err << "pimtool: warning: " << w << "\n";
    }
    return 0;
}

// Reads every file before building, so an unreadable file fails as an Error before any block is
// checked. A build error whose message starts "block N " is re-raised as a refusal naming the Nth
// file; any other error is rethrown unchanged. Example: "block 3 ..." becomes names[2] + ": block
// 3 ...". Callers pass exactly kTrailerBlocks names.
std::vector<uint8_t> trailer_from_files(const std::vector<std::string>& names) {
    std::vector<std::vector<uint8_t>> blocks;
    for (const std::string& name : names) {
        blocks.push_back(read_file(name));
    }
    try {
        return build_trailer(blocks);
    } catch (const Error& e) {
        // Name the file of the block the message is about.
        const std::string what = e.what();
        for (int i = 0; i < kTrailerBlocks; ++i) {
            if (what.rfind("block " + std::to_string(i + 1) + " ", 0) == 0) {
                refuse(names[i] + ": " + what);
            }
        }
        throw;
    }
}

int trailer(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    // The output file comes first, followed by the six blocks in trailer order.
    if (args.size() != 1 + kTrailerBlocks) {
        refuse("trailer needs an output file and six image-list files");
    }
    const std::vector<uint8_t> bytes =
        trailer_from_files(std::vector<std::string>(args.begin() + 1, args.end()));
    write_file(args[0], bytes);
    out << args[0] << ": a data trailer of 6 blocks, " << bytes.size() << " bytes\n";
    return 0;
}

int append(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    std::vector<uint8_t> bytes;
    // With one extra argument, the file must already be a complete trailer starting at its first
    // byte.
    if (args.size() == 2) {
        bytes = read_file(args[1]);
        try {
            const std::vector<TrailerBlock> blocks = walk_trailer(bytes);
            // Bytes before the first block would be appended along with the trailer, so such a
            // file is refused. This refusal passes through the Error handler below because Refusal
            // is not an Error.
            if (blocks.front().start != 0) {
                refuse(args[1] + ": " + std::to_string(blocks.front().start) +
                       " bytes stand before the trailer's first block");
            }
        } catch (const Error& e) {
            refuse(args[1] + ": not a data trailer: " + e.what());
        }
    } else if (args.size() == 1 + kTrailerBlocks) {
        bytes = trailer_from_files(std::vector<std::string>(args.begin() + 1, args.end()));
    } else {
        refuse("append needs the executable and either a trailer file or six image-list files");
    }
    // append_trailer reports whether the executable already carried a trailer that was replaced.
    const bool replaced = append_trailer(args[0], bytes);
    out << args[0] << ": " << (replaced ? "trailer replaced" : "trailer appended") << ", "
        << bytes.size() << " bytes\n";
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // With no arguments the usage goes to err and the status is 1, unlike an explicit help
    // request.
    if (args.empty()) {
        err << kUsage;
        return 1;
    }
    const std::string& command = args[0];
    // The command word is dropped, so each command sees its own arguments from index 0.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            out << kUsage;
            return 0;
        }
        if (command == "pack") {
            return pack(rest, out, err);
        }
        if (command == "unpack") {
            return unpack(rest, out, err);
        }
        if (command == "info") {
            return info(rest, out, err);
        }
        if (command == "trailer") {
            return trailer(rest, out, err);
        }
        if (command == "append") {
            return append(rest, out, err);
        }
        err << "pimtool: unknown command '" << command << "'\n" << kUsage;
        return 1;
    } catch (const Refusal& r) {
        err << "pimtool: " << r.message << "\n";
    } catch (const Error& e) {
        err << "pimtool: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "pimtool: out of memory\n";
    }
    return 1;
}

}  // namespace pimtool
