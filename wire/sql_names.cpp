/*
 * Holds the fixed name lists the header declares; each accessor builds its container once, on
 * first call, as a function-local static and returns a reference, so every call sees the same
 * object.
 */
#include "sql_names.h"

namespace wire {

const QSet<QString> &statementWords()
{
    // Every entry is lower case, so a caller must lower-case a name before looking it up.
    static const QSet<QString> words{
        "select",  "insert",   "update",     "delete", "drop",   "create",     "alter", "merge",     "exec",  "execute",
        "declare", "truncate", "go",         "begin",  "commit", "rollback",   "set",   "print",     "if",    "while",
        "use",     "grant",    "revoke",     "deny",   "return", "waitfor",    "goto",  "raiserror", "throw", "backup",
        "restore", "dbcc",     "checkpoint", "bulk",   "fetch",  "deallocate", "kill"};
    return words;
}

const QSet<QString> &reservedWords()
{
    // The clause words are merged with statementWords(), so every statement word is also reserved;
    // this also builds the statement set if it does not exist yet.
    static const QSet<QString> words =
        QSet<QString>{"from",   "where",   "group",  "order",   "by",   "having", "union",    "all",   "into",
                      "values", "and",     "or",     "not",     "like", "in",     "is",       "null",  "between",
                      "exists", "case",    "when",   "then",    "else", "end",    "join",     "inner", "left",
                      "right",  "full",    "outer",  "cross",   "on",   "as",     "distinct", "top",   "asc",
                      "desc",   "apply",   "pivot",  "unpivot", "with", "option", "for",      "over",  "intersect",
                      "except", "collate", "escape", "percent"}
            .unite(statementWords());
    return words;
}

const QStringList &systemTables()
{
    // The template table sits in this list, so a check against it refuses that name too.
    static const QStringList tables{"员工账号",   "组权限",   "表权限",   "访问记录",     "用户基本资料",
                                   "邮政编码",   "行业代码", "数据字典", "数据分类",     "企业名录",
                                   "数据基本数据", "库房对应表", TemplateTable};
    return tables;
}

const QStringList &indexedColumns()
{
    // New columns belong where their index should be made, since index creation follows this
    // order.
    static const QStringList columns{"行业名称",  "地区",      "省市",      "县市", "公司类型", "数据分类1",
                                     "数据分类2", "数据分类3", "数据分类4", "ID",   "录入",     "密级",
                                     "录入组",    "权限组",    "行业代码",  "区号"};
    return columns;
}

} // namespace wire
