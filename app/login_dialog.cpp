/*
 * Builds the login dialog's widgets and hands each action to LoginController. Before every call,
 * readBoxes copies the boxes into the controller's form. Afterwards, showForm redraws the boxes
 * from that form, because the controller may reorder the lists or change the stored spelling.
 * Enter in any of the four boxes is caught by the event filter and answered with the focus the
 * controller returns. The 登录 button accepts the dialog once the controller reports the login
 * completed, and 退出 or closing goes through reject so the flag is cleared.
 */
#include "app/login_dialog.h"

#include "core/prompt_service.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {
namespace {

// The server box is fixed, while the account-set and user boxes accept typed text.
QComboBox *listBox(bool editable)
{
    auto *box = new QComboBox;
    box->setEditable(editable);
    // The lists change only through remembering, never by Enter inserting the text.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLabel *hint(const QString &text)
{
    // The palette's window text is set to blue, so these hint lines stand out from the field
    // labels.
    auto *label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    return label;
}

} // namespace

Tkhdlw::Tkhdlw(LoginController &controller, QWidget *parent)
    : QDialog(parent), ComboBox1(listBox(false)), ComboBox3(listBox(true)), ComboBox2(listBox(true)),
      Edit1(new QLineEdit), Button1(new QPushButton(QStringLiteral("登录"))),
      Button2(new QPushButton(QStringLiteral("退出"))), m_controller(controller)
{
    setObjectName(QStringLiteral("khdlw"));
    setWindowTitle(QStringLiteral("Velbor在线快递单打印软件登陆窗口"));
    setFont(QFont(QStringLiteral("宋体"), 16));
    // The four captions follow the order of the controller's server index, so item n is entry n.
    ComboBox1->addItems({QStringLiteral("服务器一"), QStringLiteral("服务器二"), QStringLiteral("服务器三"),
                         QStringLiteral("服务器四")});
    Edit1->setEchoMode(QLineEdit::Password);

    auto *fields = new QGridLayout;
    const std::pair<const char *, QWidget *> rows[] = {
        {"服 务 器", ComboBox1}, {"数 据 库", ComboBox3}, {"用户名称", ComboBox2}, {"登录密码", Edit1}};
    // The rows array has four entries; label and widget share a grid row.
    for (int row = 0; row < 4; ++row) {
        fields->addWidget(new QLabel(QString::fromUtf8(rows[row].first)), row, 0);
        fields->addWidget(rows[row].second, row, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(hint(QStringLiteral("提示：数据库自己起名")));
    layout->addWidget(hint(QStringLiteral("新数据库默认用户名：%1  密码：%2").arg(data::NewAccountSetUser, data::NewAccountSetPassword)));
    setFixedSize(402, 277);

    // The form is loaded and shown before the index signal is connected, so filling the boxes does
    // not count as the user choosing a server.
    m_controller.load();
    showForm();
    // The editable boxes deliver keys to their line edits, so the filter watches those line edits
    // rather than the combo boxes.
    for (QWidget *box : QList<QWidget *>{ComboBox1, ComboBox3->lineEdit(), ComboBox2->lineEdit(), Edit1})
        box->installEventFilter(this);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) { m_controller.chooseServer(index); });
    connect(Button1, &QPushButton::clicked, this, &Tkhdlw::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tkhdlw::reject);
    core::centreOnScreen(this);
}

void Tkhdlw::readBoxes()
{
    LoginForm &form = m_controller.form();
    // The current text is taken, so a typed name that is not yet in the list is used as well.
    form.accountSet = ComboBox3->currentText();
    form.user = ComboBox2->currentText();
    form.password = Edit1->text();
}

void Tkhdlw::showForm()
{
    const LoginForm &form = m_controller.form();
    // Without the blocker, setting the index from the form would emit currentIndexChanged and call
    // chooseServer back.
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->setCurrentIndex(form.server);
    const auto fill = [](QComboBox *box, const QStringList &items, const QString &text) {
        // The box is cleared and refilled, and the typed text is set last, so the first list item
        // does not replace it.
        box->clear();
        box->addItems(items);
        box->setEditText(text);
    };
    fill(ComboBox3, form.accountSets, form.accountSet);
    fill(ComboBox2, form.users, form.user);
    Edit1->setText(form.password);
}

void Tkhdlw::moveFocus(LoginController::Focus focus)
{
    switch (focus) {
    // Stay leaves the focus where it is, for example after a notice about an empty box.
    case LoginController::Focus::Stay:
        break;
    case LoginController::Focus::User:
        ComboBox2->setFocus();
        break;
    case LoginController::Focus::Password:
        Edit1->setFocus();
        break;
    case LoginController::Focus::LoginButton:
        Button1->setFocus();
        break;
    }
}

bool Tkhdlw::eventFilter(QObject *watched, QEvent *event)
{
    // Anything other than a key press is passed on unchanged.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Only Return and the keypad's Enter are taken; other keys reach the box as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Enter moves through the boxes here; it must not reach the dialog's default button.
    readBoxes();
    LoginController::Focus focus = LoginController::Focus::Stay;
    // Any watched object that is none of the first three can only be the password edit.
    if (watched == ComboBox1)
        focus = m_controller.enterInServer();
    else if (watched == ComboBox3->lineEdit())
        focus = m_controller.enterInAccountSet();
    else if (watched == ComboBox2->lineEdit())
        focus = m_controller.enterInUser();
    else
        focus = m_controller.enterInPassword();
    // Redraws the boxes, so a list reordered by remembering is shown at once.
    showForm();
    moveFocus(focus);
    // Returning true consumes the key.
    return true;
}

void Tkhdlw::Button1Click()
{
    // The boxes are read first, so the login uses what is shown even without an earlier Enter.
    readBoxes();
    const LoginController::Focus focus = m_controller.login();
    showForm();
    // On failure the dialog stays open, and the focus moves to the box the controller named.
    if (m_controller.loginCompleted())
        accept();
    else
        moveFocus(focus);
}

void Tkhdlw::reject()
{
    // Clearing the flag before closing makes main() end the program instead of showing the main
    // window.
    m_controller.leave();
    QDialog::reject();
}

} // namespace app
