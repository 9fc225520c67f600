#ifndef TEV_WIDGETS_USERSCRIPTING_CODEEDITOR_H
#define TEV_WIDGETS_USERSCRIPTING_CODEEDITOR_H

#include <QPlainTextEdit>

class LineNumberArea;

// A plain-text editor with line numbers in a gutter on its left and the
// current line highlighted.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeEditor(QWidget* parent = nullptr);

    void lineNumberAreaPaintEvent(QPaintEvent* event);
    int lineNumberAreaWidth();

public slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LineNumberArea* m_lineNumberArea;
};

// The gutter of a CodeEditor; the editor paints it.
class LineNumberArea : public QWidget
{
    Q_OBJECT

public:
    explicit LineNumberArea(CodeEditor* editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodeEditor* m_codeEditor;
};

#endif
