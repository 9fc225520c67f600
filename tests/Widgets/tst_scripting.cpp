// The user-script language: compiling lines to 12-byte instructions,
// decompiling them, whole-script compiles with their messages, the code
// editor's gutter and the script editor with its ".uscr" files.

#include "Communications/conversionobject.h"
#include "Widgets/UserScripting/codeeditor.h"
#include "Widgets/UserScripting/scriptclass.h"
#include "Widgets/UserScripting/userscriptfile.h"
#include "Widgets/UserScripting/w_scripteditor.h"
#include "Widgets/UserScripting/w_scripting.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::child;
using testsupport::click;
using testsupport::hex;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Placeholder for rows whose line must not compile. compilesLines compares bytes only when the
// expected result is SCRIPT_LINE_COMPILED, so this value is never checked against compiler output.
const QByteArray NoBytes;

// Copies every instruction out of the object in index order. It asks scriptInstructionAt for 0, 1,
// 2 and so on, and stops at the first index that returns null. The copies let two objects be
// compared as plain lists.
QList<QByteArray> instructionsOf(const ConversionObject& object)
{
    QList<QByteArray> list;
    // The loop condition is a declaration, so the loop ends as soon as the pointer is null, and
    // the body only ever dereferences a non-null pointer.
    for (int i = 0; const QByteArray* instruction = object.scriptInstructionAt(i); ++i)
        list.append(*instruction);
    return list;
}

// Builds a script object without the widget, one line at a time through ScriptClass::compileLine.
// Any line that does not return SCRIPT_LINE_COMPILED is dropped silently. The object can therefore
// hold fewer instructions than the script has lines, and callers that care must check the count
// themselves. No scriptSource is set.
ConversionObject compiledObject(int kind, const QString& script)
{
    ScriptClass language(kind);
    ConversionObject object(CONVERSION_SCRIPT);
    // Splitting on '\n' turns a trailing newline into an empty last line. An empty line returns 0
    // from compileLine, so that line is skipped, not added.
    for (const QString& line : script.split('\n')) {
        QByteArray instruction;
        if (language.compileLine(line, instruction) == SCRIPT_LINE_COMPILED)
            object.addScriptInstruction(instruction);
    }
    return object;
}

// Joins count copies of line with '\n' and adds no trailing newline. For example, lines(3, "a")
// gives "a\na\na", and a count of 0 gives an empty string.
QString lines(int count, const QString& line)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << line;
    return all.join('\n');
}
} // namespace

// The tests read dialog output from m_prompt's messages, lastMessageText and fileCaptions. Before
// clicking an import or export button, they queue the file name the dialog should return.
class tst_Scripting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void compilesLines_data();
    void compilesLines();
    void looksUpTables_data();
    void looksUpTables();
    void decompilesInstructions_data();
    void decompilesInstructions();
    void decompiledScriptsCompileToTheSameBytes_data();
    void decompiledScriptsCompileToTheSameBytes();
    void constantsUseThePointInEveryLocale();

    void wholeScriptErrors_data();
    void wholeScriptErrors();
    void twentyLinesCompileAndTwentyOneDoNot();
    void failedCompileKeepsEarlierLines();
    void successfulCompileFillsObjectAndSignals();
    void compileWithoutObjectFailsQuietly();

    void gutterWidthFollowsLineCount();
    void readOnlyEditorHighlightsNoLine();

    void bindingDecompilesIntoTheEditor();
    void bindingNullChangesNothing();
    void editorWithoutObjectCompilesItsOwnCopy();
    void okCompilesIntoTheBoundObject();
    void openAndConfirmKeepsTheBytes();
    void okWithErrorKeepsDialogOpen();
    void checkReportsSuccess();
    void cancelDropsEdits();
    void exportWritesTheFileLayout_data();
    void exportWritesTheFileLayout();
    void importRestoresNameUnitAndScript();
    void importChecksTheHeader_data();
    void importChecksTheHeader();
    void exportFailureKeepsOldFile();
    void fileDialogsRememberTheirFolders();

private:
    // Created in init and deleted in cleanup, so message lists and queued file names never carry
    // over from one test to the next.
    ScriptedPrompt* m_prompt = nullptr;
    // One temporary folder is shared by every test in the run. Each test that writes files uses
    // its own file names, so the files do not clash.
    QTemporaryDir m_dir;
};

void tst_Scripting::init()
{
    m_prompt = new ScriptedPrompt;
}

void tst_Scripting::cleanup()
{
    delete m_prompt;
    m_prompt = nullptr;
    // constantsUseThePointInEveryLocale switches the default locale to German. Resetting it here
    // keeps later tests from parsing and printing numbers under that locale.
    QLocale::setDefault(QLocale::system());
}

// ---------------------------------------------------------------------------
// Lines

void tst_Scripting::compilesLines_data()
{
    // The result column holds compileLine's code. Matching the wholeScriptErrors messages and the
    // locale test gives this mapping: 0 is a wrong number of arguments, 1 is compiled, 2 is a
    // destination error, 3 is an operator error, and 4 is an operand error.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("instruction");

    // The row tag includes the kind, so the same line added for kinds 0, 1 and 2 still gets a
    // unique tag.
    const auto add = [](int kind, const char* line, int result, const QByteArray& bytes) {
        QTest::addRow("kind %d: %s", kind, line) << kind << QString(line) << result << bytes;
    };
    // Every row added inside this loop must hold the same for kinds 0, 1 and 2. The rows after the
    // loop pin behaviour that differs by kind.
    for (int kind : {0, 1, 2}) {
        add(kind, "", 0, NoBytes);
        add(kind, "R1 = SQRT ACH1", 1, hex("07 01 02 00 00000000 00000000"));
        // Names are matched without regard to case, and '=' needs no surrounding spaces. Compare
        // "r1 = ach1*2" below, where an operator with no spaces is an operand error.
        add(kind, "r1=ach1", 1, hex("00 01 02 00 00000000 00000000"));
        // Extra leading, trailing and inner whitespace gives the same bytes as the plain "R1 =
        // SQRT ACH1" row.
        add(kind, "  r1   =  sqrt    ach1  ", 1, hex("07 01 02 00 00000000 00000000"));
        add(kind, "r1 = 2.5", 1, hex("00 01 01 00 00002040 00000000"));
        add(kind, "res = r1 + 10", 1, hex("01 00 12 01 00000000 00002041"));
        // A negative constant after an infix operator is read as one operand, not as a second
        // operator.
        add(kind, "r1 = ach1 - -5", 1, hex("02 01 02 01 00000000 0000A0C0"));
        add(kind, "g5 = lookup ach10c 1e3", 1, hex("0B 0F 25 01 00000000 00007A44"));
        add(kind, "r10 = curchan", 1, hex("00 0A 26 00 00000000 00000000"));
        add(kind, "r1 = ach1*2", 4, NoBytes);
        // A doubled '=' or a missing '=' is reported as a wrong number of arguments (0), not as a
        // destination or operand error.
        add(kind, "r1 == ach1", 0, NoBytes);
        add(kind, "r1 ach1", 0, NoBytes);
        // Only one infix operator is allowed per line. A second one gives the operator error (3).
        add(kind, "r1 = ach1 + ach2 + 3", 3, NoBytes);
        add(kind, "r1 = ach1 ach2", 4, NoBytes);
        add(kind, "r1 = ach1 sqrt", 4, NoBytes);
        add(kind, "r1 = ach1 +", 4, NoBytes);
        add(kind, "res =", 4, NoBytes);
        add(kind, "x = ach1", 2, NoBytes);
        // A comma decimal separator is an operand error in every kind. The locale test confirms
        // this still holds when the default locale uses a comma.
        add(kind, "r1 = 1,5", 4, NoBytes);
    }
    // The same line can compile in one kind and not in another, and command bytes also differ by
    // kind. Kind 0 compiles "asin" to the same first byte that kinds 1 and 2 use for "mod", so
    // bytes are meaningful only together with their kind.
    add(0, "r1 = mod r2 r3", 4, NoBytes);
    add(1, "r1 = mod r2 r3", 1, hex("10 01 13 14 00000000 00000000"));
    add(2, "r1 = mod r2 r3", 1, hex("10 01 13 14 00000000 00000000"));
    // Destinations named l<number> exist only in kind 1. Their codes are not in one run with the r
    // registers, as the l4, l5 and l30 rows show.
    add(0, "l5 = ach1", 2, NoBytes);
    add(1, "l5 = ach1", 1, hex("00 15 02 00 00000000 00000000"));
    add(1, "l4 = ach1", 1, hex("00 13 02 00 00000000 00000000"));
    add(1, "l30 = ach1", 1, hex("00 2E 02 00 00000000 00000000"));
    add(2, "l5 = ach1", 2, NoBytes);
    add(0, "r1 = chan50", 4, NoBytes);
    add(1, "r1 = chan50", 1, hex("00 01 61 00 00000000 00000000"));
    add(2, "r1 = chanf4", 1, hex("00 01 68 00 00000000 00000000"));
    add(1, "r1 = ps_db2", 1, hex("00 01 2C 00 00000000 00000000"));
    add(1, "r1 = tanh ach1", 1, hex("25 01 02 00 00000000 00000000"));
    add(2, "r1 = tanh ach1", 1, hex("25 01 02 00 00000000 00000000"));
    add(0, "r1 = ach1 ^ 2", 1, hex("11 01 02 01 00000000 00000040"));
    add(1, "r1 = ach1 ^ 2", 1, hex("16 01 02 01 00000000 00000040"));
    add(0, "r1 = asin ach1", 1, hex("10 01 02 00 00000000 00000000"));
    add(1, "r1 = asin ach1", 1, hex("20 01 02 00 00000000 00000000"));
    // These commands take no operand, and each is known only in the kind that accepts it: poly in
    // kind 1, et in kind 2.
    add(1, "r1 = poly", 1, hex("32 01 00 00 00000000 00000000"));
    add(2, "r1 = et", 1, hex("33 01 00 00 00000000 00000000"));
    add(1, "r1 = et", 4, NoBytes);
    add(1, "r1 = cmd40 ach1 ach2", 1, hex("28 01 02 03 00000000 00000000"));
    // Kind 7 is outside 0 to 2, yet it still compiles sres while rejecting mod and ps_sw.
    add(7, "r1 = mod r2 r3", 4, NoBytes);
    add(7, "r1 = ps_sw", 4, NoBytes);
    add(7, "r1 = sres ach1 2", 1, hex("0F 01 02 01 00000000 00000040"));
}

void tst_Scripting::compilesLines()
{
    QFETCH(int, kind);
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(QByteArray, instruction);

    const ScriptClass language(kind);
    QByteArray compiled;
    // The byte comparison runs only on success. For failed lines these rows say nothing about what
    // compileLine leaves in its output array.
    QCOMPARE(language.compileLine(line, compiled), result);
    if (result == SCRIPT_LINE_COMPILED)
        QCOMPARE(compiled.toHex(' '), instruction.toHex(' '));
}

void tst_Scripting::looksUpTables_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    // In all three tables, a miss returns 255. The empty name is the plain assignment and maps to
    // command 0.
    QTest::newRow("assignment has the empty name") << 0 << "command" << "" << 0;
    QTest::newRow("commands ignore case") << 1 << "command" << "SQRT" << 7;
    QTest::newRow("no such command") << 1 << "command" << "ach1" << 255;
    QTest::newRow("ET only in kind 2") << 1 << "command" << "ET" << 255;
    QTest::newRow("BPCOR") << 2 << "command" << "bpcor" << 53;
    QTest::newRow("jump") << 2 << "command" << "jump" << 20;
    QTest::newRow("ach1") << 0 << "operand" << "ach1" << 2;
    QTest::newRow("ach10") << 0 << "operand" << "ach10" << 11;
    QTest::newRow("dtemp") << 0 << "operand" << "DTEMP" << 12;
    QTest::newRow("g1") << 0 << "operand" << "g1" << 13;
    QTest::newRow("r10") << 0 << "operand" << "r10" << 27;
    QTest::newRow("ach1c") << 0 << "operand" << "ach1c" << 28;
    QTest::newRow("chan1 not in kind 0") << 0 << "operand" << "chan1" << 255;
    QTest::newRow("chan1") << 2 << "operand" << "chan1" << 48;
    QTest::newRow("chanf1") << 1 << "operand" << "chanf1" << 101;
    QTest::newRow("ps_sw") << 2 << "operand" << "ps_sw" << 39;
    QTest::newRow("res") << 0 << "destination" << "res" << 0;
    QTest::newRow("g1 destination") << 0 << "destination" << "g1" << 11;
    QTest::newRow("l1") << 1 << "destination" << "L1" << 16;
    QTest::newRow("l1 not in kind 2") << 2 << "destination" << "l1" << 255;
    QTest::newRow("dtemp is no destination") << 1 << "destination" << "dtemp" << 255;
}

void tst_Scripting::looksUpTables()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(int, code);
    const ScriptClass language(kind);
    int found = -1;
    // Any table value other than "command" or "operand" falls through to the destination lookup.
    if (table == "command")
        found = language.FindCommandByteDefByInstruction(name);
    else if (table == "operand")
        found = language.findOperandCode(name);
    else
        found = language.findDestinationCode(name);
    QCOMPARE(found, code);
}

void tst_Scripting::decompilesInstructions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("instruction");
    QTest::addColumn<QString>("line");
    QTest::newRow("constant") << 1 << hex("00 01 01 00 00002040 00000000") << "r1 = 2.5";
    QTest::newRow("unary") << 1 << hex("07 01 02 00 00000000 00000000") << "r1 = sqrt ach1";
    QTest::newRow("infix") << 1 << hex("01 00 12 01 00000000 00002041") << "res = r1 + 10";
    QTest::newRow("capital names") << 2 << hex("34 03 00 00 00000000 00000000") << "r3 = VPD";
    QTest::newRow("unassigned byte") << 1 << hex("15 01 02 00 00000000 00000000") << "<DECOMPILE ERROR>";
    QTest::newRow("eleven bytes") << 1 << hex("07 01 02 00 00000000 000000") << "ERROR";
    QTest::newRow("unknown destination") << 1 << hex("00 C8 02 00 00000000 00000000") << "UNKNOWN = ach1";
    QTest::newRow("unknown operand") << 0 << hex("00 01 30 00 00000000 00000000") << "r1 = UNKNOWN";
    QTest::newRow("byte 16 in kind 0") << 0 << hex("10 01 02 00 00000000 00000000") << "r1 = asin ach1";
    QTest::newRow("byte 16 in kind 1") << 1 << hex("10 01 02 03 00000000 00000000") << "r1 = mod ach1 ach2";
    QTest::newRow("byte 40") << 1 << hex("28 01 02 03 00000000 00000000") << "r1 = cmd40 ach1 ach2";
    QTest::newRow("small constant") << 1 << hex("00 01 01 00 BD378635 00000000") << "r1 = 1e-06";
    QTest::newRow("tenth keeps its short form") << 1 << hex("00 01 01 00 CDCCCC3D 00000000") << "r1 = 0.1";
    QTest::newRow("seventh digit kept") << 1 << hex("00 01 01 00 DB0F4940 00000000") << "r1 = 3.1415927";
}

void tst_Scripting::decompilesInstructions()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, instruction);
    QFETCH(QString, line);
    QCOMPARE(ScriptClass(kind).decompileLine(instruction), line);
}

void tst_Scripting::decompiledScriptsCompileToTheSameBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("script");
    // The constants are written with many digits so that any loss while printing would change the
    // recompiled bytes.
    QTest::newRow("kind 0") << 0 << "r1 = ach1 * 0.1\nr2 = r1 ^ 1.41421354\nres = asin r2";
    QTest::newRow("kind 1 constants")
        << 1 << "r1 = 123456.789\nr2 = r1 / 3.14159274\nr3 = -2.5e10\nr4 = 1.17549435e-38\nl30 = r4 - 0.3";
    QTest::newRow("kind 1 commands") << 1 << "r1 = mod chan3 7\nr2 = altadj_mbar r1 ps_batt\nres = poly";
    QTest::newRow("kind 2") << 2 << "r1 = ET\nr2 = VPD\ng1 = channelavg chanf2 0.333333343";
}

void tst_Scripting::decompiledScriptsCompileToTheSameBytes()
{
    QFETCH(int, kind);
    QFETCH(QString, script);
    // compiledObject drops failed lines silently. Requiring an instruction at the last line's
    // index proves that every line compiled. Without this check, a typo in the data would shorten
    // both lists equally, and the test would still pass.
    const ConversionObject original = compiledObject(kind, script);
    QCOMPARE(original.scriptInstructionAt(script.count('\n')) != nullptr, true);

    // A copy goes to the frame, so the original stays as the reference. compileScript rewrites the
    // object it was given.
    ConversionObject object = original;
    w_Scripting frame(nullptr, &object, unsigned(kind));
    frame.decompileConversionObj();
    QCOMPARE(frame.compileScript(), 1);
    QCOMPARE(instructionsOf(object), instructionsOf(original));
}

void tst_Scripting::constantsUseThePointInEveryLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const ScriptClass language(1);
    QByteArray compiled;
    QCOMPARE(language.compileLine("r1 = 1.5", compiled), int(SCRIPT_LINE_COMPILED));
    QCOMPARE(compiled, hex("00 01 01 00 0000C03F 00000000"));
    QCOMPARE(language.compileLine("r1 = 1,5", compiled), int(SCRIPT_LINE_OPERAND_ERROR));
    QCOMPARE(language.decompileLine(hex("00 01 01 00 0000C03F 00000000")), QString("r1 = 1.5"));
}

// ---------------------------------------------------------------------------
// Whole scripts

void tst_Scripting::wholeScriptErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty editor") << "" << "Wrong number of arguments on line 1.";
    QTest::newRow("blank line") << "r1 = ach1\n\nres = r1" << "Wrong number of arguments on line 2.";
    QTest::newRow("destination") << "r1 = ach1\nr2 = r1\nx = r2" << "Destination error on line 3.";
    QTest::newRow("operator") << "r1 = ach1 + ach2 + ach3" << "Unknown operator error on line 1.";
    QTest::newRow("operand") << "r1 = ach1\nr2 = r1*2" << "Operand error on line 2.";
}

void tst_Scripting::wholeScriptErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    ConversionObject object(CONVERSION_SCRIPT);
    w_Scripting frame(nullptr, &object, 1);
    QSignalSpy updated(&frame, SIGNAL(updatedConversionObj()));
    frame.setScriptText(script);
    // A failed compile returns 0 and shows exactly one warning box titled "Compile Error". It does
    // not emit updatedConversionObj, yet it still marks the object modified.
    QCOMPARE(frame.compileScript(), 0);
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().icon, QMessageBox::Warning);
    QCOMPARE(m_prompt->messages.first().title, QString("Compile Error"));
    QCOMPARE(m_prompt->lastMessageText(), message);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(object.modified, quint8(1));
}

void tst_Scripting::twentyLinesCompileAndTwentyOneDoNot()
{
    ConversionObject object(CONVERSION_SCRIPT);
    w_Scripting frame(nullptr, &object, 0);
    // Twenty instructions is the most a script may have.
    frame.setScriptText(lines(20, "r1 = r1 + 1"));
    QCOMPARE(frame.compileScript(), 1);
    QCOMPARE(object.itemCount(), 20);

    frame.setScriptText(lines(21, "r1 = r1 + 1"));
    // At 21 lines the object is left with no instructions at all. This differs from a failing
    // line, after which the lines before it stay. The dialog title here is "Compile error" with a
    // lower-case e, not the per-line "Compile Error".
    QCOMPARE(frame.compileScript(), 0);
    QCOMPARE(object.itemCount(), 0);
    QCOMPARE(m_prompt->messages.last().title, QString("Compile error"));
    QCOMPARE(m_prompt->lastMessageText(), QString("Script too long."));
}

void tst_Scripting::failedCompileKeepsEarlierLines()
{
    ConversionObject object(CONVERSION_SCRIPT);
    // The preloaded instruction shows that compiling replaces the old contents rather than
    // appending to them.
    object.addScriptInstruction(hex("00 01 02 00 00000000 00000000"));
    w_Scripting frame(nullptr, &object, 1);
    const QString script = "r1 = ach1\nr2 = ach2\nr3 = ach3\nr4 = ach4 ach5\nr5 = ach5";
    // Leading spaces and trailing newlines are stripped before compiling. scriptSource keeps the
    // trimmed text even though compiling fails.
    frame.setScriptText("  " + script + "\n\n");
    QCOMPARE(frame.compileScript(), 0);
    QCOMPARE(object.itemCount(), 3);
    QCOMPARE(*object.scriptInstructionAt(2), hex("00 03 04 00 00000000 00000000"));
    QCOMPARE(object.scriptSource, script);
    QCOMPARE(m_prompt->lastMessageText(), QString("Operand error on line 4."));
}

void tst_Scripting::successfulCompileFillsObjectAndSignals()
{
    ConversionObject object(CONVERSION_SCRIPT);
    object.addTablePoint(1, 2);
    object.modified = 1;
    // Binding the frame clears the modified flag, so the later value of 1 comes from the compile
    // alone.
    w_Scripting frame(nullptr, &object, 1);
    QCOMPARE(object.modified, quint8(0));
    QSignalSpy updated(&frame, SIGNAL(updatedConversionObj()));
    frame.setScriptText("r1 = sqrt ach1\nres = r1 + 10\n");
    // A successful compile emits updatedConversionObj once, sets modified and clears the table
    // points. It also stores the source without its trailing newline and shows no message.
    QCOMPARE(frame.compileScript(), 1);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(object.modified, quint8(1));
    QCOMPARE(object.tablePointAt(0), nullptr);
    QCOMPARE(instructionsOf(object),
             (QList<QByteArray>{hex("07 01 02 00 00000000 00000000"), hex("01 00 12 01 00000000 00002041")}));
    QCOMPARE(object.scriptSource, QString("r1 = sqrt ach1\nres = r1 + 10"));
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_Scripting::compileWithoutObjectFailsQuietly()
{
    w_Scripting frame(nullptr, nullptr, 1);
    frame.setScriptText("r1 = ach1");
    QCOMPARE(frame.compileScript(), 0);
    frame.decompileConversionObj();
    QCOMPARE(frame.scriptText(), QString("r1 = ach1"));
}

// ---------------------------------------------------------------------------
// Code editor

void tst_Scripting::gutterWidthFollowsLineCount()
{
    CodeEditor editor;
    // The expected gutter width is the number of digits in the line count, times the advance of
    // '9', plus 3. An empty editor has one line, so its width is one digit.
    const int digit = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    QCOMPARE(editor.lineNumberAreaWidth(), digit + 3);
    editor.setPlainText(lines(9, "r1 = ach1"));
    QCOMPARE(editor.lineNumberAreaWidth(), digit + 3);
    // Ten lines is the first count that needs two digits. Nine lines still fit in one.
    editor.setPlainText(lines(10, "r1 = ach1"));
    QCOMPARE(editor.lineNumberAreaWidth(), 2 * digit + 3);

    // The editor is shown so that the gutter child is laid out and painted. grab() then exercises
    // the paint path, and the height in sizeHint is 0.
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* gutter = editor.findChild<LineNumberArea*>();
    QVERIFY(gutter);
    QCOMPARE(gutter->width(), 2 * digit + 3);
    QCOMPARE(gutter->sizeHint(), QSize(2 * digit + 3, 0));
    QVERIFY(!gutter->grab().isNull());
}

void tst_Scripting::readOnlyEditorHighlightsNoLine()
{
    CodeEditor editor;
    editor.setPlainText("r1 = ach1\nr2 = ach2");
    // While the editor is writable, it keeps a single full-width extra selection for the current
    // line.
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections().first().format.property(QTextFormat::FullWidthSelection).toBool());
    editor.setReadOnly(true);
    // The cursor moves after the switch to read-only, so the check covers the highlight as it
    // stands after a cursor change.
    editor.moveCursor(QTextCursor::End);
    QVERIFY(editor.extraSelections().isEmpty());
}

// ---------------------------------------------------------------------------
// Script editor

void tst_Scripting::bindingDecompilesIntoTheEditor()
{
    ConversionObject object(CONVERSION_TABLE);
    object.addScriptInstruction(hex("07 01 02 00 00000000 00000000"));
    object.scriptSource = "old text";
    object.modified = 1;
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    QCOMPARE(object.kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(object.modified, quint8(0));
    QCOMPARE(editor.scripting()->scriptText(), QString("r1 = sqrt ach1"));
    // The object itself changes only on OK.
    QCOMPARE(object.scriptSource, QString("old text"));

    ConversionObject empty(CONVERSION_SCRIPT);
    empty.scriptSource = "r9 = g1";
    // An object with no instructions shows its stored scriptSource text instead.
    editor.setConversionObject(&empty, nullptr, nullptr);
    QCOMPARE(editor.scripting()->scriptText(), QString("r9 = g1"));
}

void tst_Scripting::bindingNullChangesNothing()
{
    ConversionObject object(CONVERSION_SCRIPT);
    object.addScriptInstruction(hex("07 01 02 00 00000000 00000000"));
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    // Binding null keeps the previous text. OK still emits sigOK but no longer writes to the
    // object bound before.
    editor.setConversionObject(nullptr, nullptr, nullptr);
    QCOMPARE(editor.scripting()->scriptText(), QString("r1 = sqrt ach1"));
    // The page may have deleted the object it bound before; OK no longer
    // reaches it.
    QSignalSpy ok(&editor, SIGNAL(sigOK()));
    editor.scripting()->setScriptText("r1 = ach2");
    click(&editor, "btn_OK");
    QCOMPARE(ok.count(), 1);
    QCOMPARE(instructionsOf(object), QList<QByteArray>{hex("07 01 02 00 00000000 00000000")});
}

void tst_Scripting::editorWithoutObjectCompilesItsOwnCopy()
{
    // Without a bound object, the editor compiles into the object returned by conversionObject(),
    // which belongs to the editor.
    w_ScriptEditor editor(nullptr, nullptr, nullptr, nullptr, 2);
    QSignalSpy ok(&editor, SIGNAL(sigOK()));
    editor.scripting()->setScriptText("r1 = VPD");
    click(&editor, "btn_OK");
    QCOMPARE(ok.count(), 1);
    QCOMPARE(instructionsOf(*editor.scripting()->conversionObject()),
             QList<QByteArray>{hex("34 01 00 00 00000000 00000000")});
}

void tst_Scripting::okCompilesIntoTheBoundObject()
{
    ConversionObject object(CONVERSION_UNDEFINED, "name");
    object.addTablePoint(1, 2);
    // Kind 0 compiles '^' to a different first byte than kind 1 does. OK also switches the object
    // to a script object, keeps its name and drops its table points.
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 0);
    QSignalSpy ok(&editor, SIGNAL(sigOK()));
    QSignalSpy cancel(&editor, SIGNAL(sigCancel()));
    editor.scripting()->setScriptText("r1 = ach1 ^ 2\n");
    click(&editor, "btn_OK");
    QCOMPARE(ok.count(), 1);
    QCOMPARE(cancel.count(), 0);
    QCOMPARE(object.kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(object.modified, quint8(1));
    QCOMPARE(object.name, QString("name"));
    QCOMPARE(object.scriptSource, QString("r1 = ach1 ^ 2"));
    QCOMPARE(object.tablePointAt(0), nullptr);
    QCOMPARE(instructionsOf(object), QList<QByteArray>{hex("11 01 02 01 00000000 00000040")});
}

void tst_Scripting::openAndConfirmKeepsTheBytes()
{
    ConversionObject object = compiledObject(1, "r1 = ach1 * 0.0123456791\nres = r1 + 273.149994");
    const QList<QByteArray> before = instructionsOf(object);
    QCOMPARE(before.size(), 2);
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    click(&editor, "btn_OK");
    QCOMPARE(instructionsOf(object), before);
}

void tst_Scripting::okWithErrorKeepsDialogOpen()
{
    ConversionObject object = compiledObject(1, "r1 = ach1");
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    QSignalSpy ok(&editor, SIGNAL(sigOK()));
    editor.scripting()->setScriptText("r1 = ach1\nx = ach2");
    // On a compile error, OK does not emit sigOK. The bound object keeps its instruction, and
    // modified stays 0, because the editor compiled into its own object. The edited text also
    // stays in place for correction.
    click(&editor, "btn_OK");
    QCOMPARE(ok.count(), 0);
    QCOMPARE(m_prompt->lastMessageText(), QString("Destination error on line 2."));
    QCOMPARE(instructionsOf(object), QList<QByteArray>{hex("00 01 02 00 00000000 00000000")});
    QCOMPARE(object.modified, quint8(0));
    QCOMPARE(editor.scripting()->scriptText(), QString("r1 = ach1\nx = ach2"));
}

void tst_Scripting::checkReportsSuccess()
{
    ConversionObject object(CONVERSION_SCRIPT);
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    editor.scripting()->setScriptText("r1 = ach1");
    // The compile button only checks the script. It shows "Script compiled OK" with the title
    // "Script" and writes nothing to the bound object.
    click(&editor, "btn_CompileScript");
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Script"));
    QCOMPARE(m_prompt->lastMessageText(), QString("Script compiled OK"));
    QCOMPARE(object.itemCount(), 0);
}

void tst_Scripting::cancelDropsEdits()
{
    const QString path = m_dir.filePath("cancel.uscr");
    // A script file is the "<User Script>" header line, ended by CRLF, followed by the script
    // text.
    QVERIFY(writeFile(path, "<User Script>\r\nr5 = ach5"));
    ConversionObject object = compiledObject(1, "r1 = ach1");
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    QSignalSpy cancel(&editor, SIGNAL(sigCancel()));

    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ImportScript");
    QCOMPARE(editor.scripting()->scriptText(), QString("r5 = ach5"));
    click(&editor, "btn_CompileScript");
    click(&editor, "btn_Cancel");

    QCOMPARE(cancel.count(), 1);
    QCOMPARE(instructionsOf(object), QList<QByteArray>{hex("00 01 02 00 00000000 00000000")});
    QCOMPARE(object.modified, quint8(0));
    QCOMPARE(editor.scripting()->scriptText(), QString("r1 = ach1"));
}

void tst_Scripting::exportWritesTheFileLayout_data()
{
    QTest::addColumn<bool>("withEdits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("name and unit") << true
                                   << QByteArray("<User Script>\r\nStem \xC3\xB8\r\nmm\r\nr1 = sqrt ach1\nres = r1 + 10");
    QTest::newRow("script only") << false << QByteArray("<User Script>\r\nr1 = sqrt ach1\nres = r1 + 10");
}

void tst_Scripting::exportWritesTheFileLayout()
{
    QFETCH(bool, withEdits);
    QFETCH(QByteArray, bytes);
    QLineEdit name(QString::fromUtf8("Stem \xC3\xB8"));
    QLineEdit unit("mm");
    ConversionObject object(CONVERSION_SCRIPT);
    w_ScriptEditor editor(nullptr, &object, withEdits ? &name : nullptr, withEdits ? &unit : nullptr, 1);
    editor.scripting()->setScriptText("\n r1 = sqrt ach1\nres = r1 + 10\n\n");
    const QString path = m_dir.filePath(withEdits ? "named.uscr" : "plain.uscr");
    // The old file is longer than the new contents, so a leftover tail would show up in the byte
    // comparison.
    QVERIFY(writeFile(path, "an older and much longer file that must be replaced as a whole"));
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ExportScript");
    QCOMPARE(m_prompt->fileCaptions, QStringList{"Save File"});
    QCOMPARE(readFile(path), bytes);
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_Scripting::importRestoresNameUnitAndScript()
{
    const QString path = m_dir.filePath("roundtrip.uscr");
    // The padded name and unit come back trimmed after export and import.
    QLineEdit name("  Flow  ");
    QLineEdit unit(" l/h ");
    ConversionObject first(CONVERSION_SCRIPT);
    w_ScriptEditor writer(nullptr, &first, &name, &unit, 1);
    writer.scripting()->setScriptText("r1 = ach1 * 2.5\nres = r1");
    m_prompt->fileNames.enqueue(path);
    click(&writer, "btn_ExportScript");

    QLineEdit otherName;
    QLineEdit otherUnit;
    ConversionObject second = compiledObject(1, "r9 = g1");
    w_ScriptEditor reader(nullptr, &second, &otherName, &otherUnit, 1);
    m_prompt->fileNames.enqueue(path);
    click(&reader, "btn_ImportScript");
    QCOMPARE(m_prompt->fileCaptions.last(), QString("Open File"));
    QCOMPARE(otherName.text(), QString("Flow"));
    QCOMPARE(otherUnit.text(), QString("l/h"));
    QCOMPARE(reader.scripting()->scriptText(), QString("r1 = ach1 * 2.5\nres = r1"));
    // Import fills only the editor's own object. The bound object keeps its single instruction
    // until OK compiles both lines into it.
    QCOMPARE(reader.scripting()->conversionObject()->itemCount(), 0);
    QCOMPARE(second.itemCount(), 1);

    click(&reader, "btn_OK");
    QCOMPARE(second.itemCount(), 2);
}

void tst_Scripting::importChecksTheHeader_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("script");
    // Blanks after the header are accepted. A header that is not on the first line, a missing
    // file, and a file of about two megabytes are each rejected with the messages given.
    QTest::newRow("header with blanks") << QByteArray("<User Script>   \r\nr2 = ach2\r\nres = r2") << QString()
                                        << "r2 = ach2\nres = r2";
    QTest::newRow("empty first line") << QByteArray("\r\n<User Script>\r\nr2 = ach2") << "Error reading script"
                                      << "r1 = ach1";
    QTest::newRow("no file") << QByteArray() << "Error opening script file" << "r1 = ach1";
    QTest::newRow("far too large") << QByteArray("<User Script>\r\n") + QByteArray(2 * 1024 * 1024, 'x')
                                   << "Error reading script" << "r1 = ach1";
}

void tst_Scripting::importChecksTheHeader()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QFETCH(QString, script);
    const QString path = m_dir.filePath(QString("header_%1.uscr").arg(QTest::currentDataTag()));
    // The "no file" row writes nothing, so the path does not exist when the import runs.
    if (!contents.isEmpty())
        QVERIFY(writeFile(path, contents));
    ConversionObject object = compiledObject(1, "r1 = ach1");
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ImportScript");
    QCOMPARE(m_prompt->lastMessageText(), message);
    // The dialog title is checked only for rows that expect an error. In every row, a failed
    // import leaves the editor text and the bound object as they were.
    if (!message.isEmpty())
        QCOMPARE(m_prompt->messages.last().title, QString("Error"));
    QCOMPARE(editor.scripting()->scriptText(), script);
    QCOMPARE(object.itemCount(), 1);
}

void tst_Scripting::exportFailureKeepsOldFile()
{
    ConversionObject object(CONVERSION_SCRIPT);
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    editor.scripting()->setScriptText("r1 = ach1");

    // A folder where the file should be: the write fails and the folder
    // with its contents stays.
    const QString folder = m_dir.filePath("taken.uscr");
    // A folder sits where the file should go. The export fails, and the folder and its contents
    // stay.
    QVERIFY(QDir().mkpath(folder + "/inside"));
    m_prompt->fileNames.enqueue(folder);
    click(&editor, "btn_ExportScript");
    QCOMPARE(m_prompt->lastMessageText(), QString("Error saving user script file"));
    QVERIFY(QFileInfo(folder + "/inside").isDir());

    // A missing parent folder fails with the same message, which makes two messages in all for
    // this test.
    m_prompt->fileNames.enqueue(m_dir.filePath("no such folder/x.uscr"));
    click(&editor, "btn_ExportScript");
    QCOMPARE(m_prompt->messages.size(), 2);
    QCOMPARE(m_prompt->lastMessageText(), QString("Error saving user script file"));
}

void tst_Scripting::fileDialogsRememberTheirFolders()
{
    // The stored folder starts at a path that will not match, so the test can see each setting
    // being updated.
    setGeneralSetting("openDialogLastScriptLocation", "/nowhere");
    ConversionObject object(CONVERSION_SCRIPT);
    w_ScriptEditor editor(nullptr, &object, nullptr, nullptr, 1);
    const QString path = m_dir.filePath("remember.uscr");
    QVERIFY(writeFile(path, "<User Script>\r\nr1 = ach1"));
    m_prompt->fileNames.enqueue(path);
    click(&editor, "btn_ImportScript");
    QCOMPARE(getGeneralSetting("openDialogLastScriptLocation", QString()), QFileInfo(path).absolutePath());

    // No file name is queued, so the dialog returns nothing. The stored folder must stay as it
    // was.
    click(&editor, "btn_ImportScript"); // cancelled
    QCOMPARE(getGeneralSetting("openDialogLastScriptLocation", QString()), QFileInfo(path).absolutePath());

    m_prompt->fileNames.enqueue(m_dir.filePath("out.uscr"));
    click(&editor, "btn_ExportScript");
    // The save dialog keeps its own setting, and that setting follows the folder of the exported
    // file.
    QCOMPARE(getGeneralSetting("saveDialogLastScriptLocation", QString()), QFileInfo(path).absolutePath());
}

QTEST_MAIN(tst_Scripting)
#include "tst_scripting.moc"
