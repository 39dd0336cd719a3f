#pragma once
// The field-property builder: a QML property over one field of the record a settings object wraps.
// Reading returns the field; writing a different value logs "<field> changed => <value>" and stores it.
// There is no change signal. It is a macro so that moc sees the Q_PROPERTY it declares.
//
//   create_property(double, humanSubjectHeight, setHumanSubjectHeight, m_data)
//   create_property_to(Type, field, setter, record, writeField)  // the write goes to writeField
//
// The macro ends in a private section.

#include "Log.h"

#define create_property(Type, field, setter, record) create_property_to(Type, field, setter, record, field)

#define create_property_to(Type, field, setter, record, writeField)                                          \
    Q_PROPERTY(Type field READ field WRITE setter)                                                           \
public:                                                                                                      \
    Type field() const {                                                                                     \
        return record.field;                                                                                 \
    }                                                                                                        \
    void setter(const Type& value) {                                                                         \
        if (record.field == value)                                                                           \
            return;                                                                                          \
        vorn::log::info("{} changed => {}", #field, value);                                                  \
        record.writeField = value;                                                                           \
    }                                                                                                        \
                                                                                                             \
private:
