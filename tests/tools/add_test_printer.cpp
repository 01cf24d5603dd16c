// Test helper for Wine prefixes: adds a PostScript printer whose jobs land in a file, so
// that the spooler and GDI paths of printing run for real. Windows only:
//   add_test_printer NAME OUTPUT_FILE [default]
// Writes a small A4 printer description as the driver's data file, installs the driver
// and the printer (again is fine), with "default" as the default printer. Prints "added"
// or "error: STEP CODE".
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

// Sets up a PostScript printer in three steps that build on each other: the description goes into
// the driver directory, a driver is registered that names it as its data file, and a printer is
// added that names that driver. Any step that fails ends the run through fail. The page is
// measured in points, so the printable area of 18 18 577 824 leaves an 18 point margin on each
// side of 595 by 842.
static const char PRINTER_DESCRIPTION[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
    "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"Test\"\n"
    "*ShortNickName: \"Test\"\n*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n*Throughput: \"1\"\n*TTRasterizer: Type42\n"
    "*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: A4\n*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// Reads the error code before printf runs, so call it straight after the failed step: another API
// call in between could replace the code.
static int fail(const char* step)
{
    std::printf("error: %s %lu\n", step, static_cast<unsigned long>(GetLastError()));
    return 1;
}

// The first call only measures. Its count includes the closing zero, so "AB" gives n = 3 and a
// string of 2. Text that cannot be measured gives an empty string.
static std::wstring widen(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], n);
    return wide;
}

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "default")) {
        std::fprintf(stderr, "usage: add_test_printer NAME OUTPUT_FILE [default]\n");
        return 2;
    }
    wchar_t folder[MAX_PATH];
    // The size is in bytes, not in wide characters.
    DWORD size = sizeof folder;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), size,
                                    &size))
        return fail("GetPrinterDriverDirectoryW");
    std::wstring description = std::wstring(folder) + L"\\test.ppd";
    FILE* file = _wfopen(description.c_str(), L"wb");
    // The literal's closing zero is left out of the file, hence the - 1.
    if (!file || std::fwrite(PRINTER_DESCRIPTION, 1, sizeof PRINTER_DESCRIPTION - 1, file) !=
                     sizeof PRINTER_DESCRIPTION - 1)
        return fail("write the printer description");
    // Closing flushes the description to disk before the driver installation needs it.
    std::fclose(file);

    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(L"Wine PostScript Driver");
    driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDataFile = const_cast<LPWSTR>(L"test.ppd");
    driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    driver.pDefaultDataType = const_cast<LPWSTR>(L"RAW");
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES))
        return fail("AddPrinterDriverExW");

    // The printer structure only points into these two strings, so they have to outlive
    // AddPrinterW.
    std::wstring name = widen(argv[1]);
    std::wstring port = widen(argv[2]);
    PRINTER_INFO_2W printer = {};
    printer.pPrinterName = &name[0];
    printer.pPortName = &port[0];
    printer.pDriverName = driver.pName;
    printer.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    printer.pDatatype = const_cast<LPWSTR>(L"RAW");
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    // A printer that is already there counts as success, which lets the helper run repeatedly.
    if (!handle && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
        return fail("AddPrinterW");
    if (handle)
        ClosePrinter(handle);
    if (argc == 4 && !SetDefaultPrinterW(name.c_str()))
        return fail("SetDefaultPrinterW");
    std::printf("added\n");
    return 0;
}
