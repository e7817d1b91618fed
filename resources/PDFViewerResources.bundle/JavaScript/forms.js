// The form functions that field scripts call by name: the keystroke and
// format scripts of number, percent, date, time and special fields, the
// simple calculations and the range check. They read and write the
// running event (event.value, event.change, event.willCommit, event.rc)
// and report refused values through app.alert with the viewer's texts.

// The viewer's text of a key, "" when it has none.
function AFText(key) {
  var text = KNJavaScriptLorrinString.get(key);
  return text === null || text === undefined ? "" : text;
}

// A number from a field value: numbers stay, text is read with "," or "."
// as the decimal separator; null when the text is no number.
function AFMakeNumber(x) {
  if (typeof x === "number") return isFinite(x) ? x : null;
  if (x === null || x === undefined || typeof x === "object") return null;
  var text = String(x).trim().replace(",", ".");
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(text)) return null;
  return Number(text);
}

// The text the field would hold if the keystroke were accepted.
function AFMergeChange(ev) {
  var value = ev.value === null || ev.value === undefined ? "" : String(ev.value);
  if (ev.willCommit) return value;
  var change = ev.change === null || ev.change === undefined ? "" : String(ev.change);
  var start = ev.selStart, end = ev.selEnd;
  if (start < 0 || start > value.length) start = value.length;
  if (end < start || end > value.length) end = start;
  return value.substring(0, start) + change + value.substring(end);
}

function AFDecimalSeparator(sepStyle) { return sepStyle === 2 || sepStyle === 3 ? "," : "."; }

function AFRefuse(message) {
  if (message) app.alert(message);
  event.rc = false;
}

function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  var n = AFMakeNumber(event.value);
  if (n === null) {
    event.value = "";
    return;
  }
  var text = util.formatDigits(Math.abs(n), nDec, sepStyle);
  // What rounds to zero shows no sign.
  var negative = n < 0 && /[1-9]/.test(text);
  var currency = strCurrency ? String(strCurrency) : "";
  text = bCurrencyPrepend ? currency + text : text + currency;
  if (negative && (negStyle === 2 || negStyle === 3)) text = "(" + text + ")";
  else if (negative && negStyle !== 1) text = "-" + text;
  if (negStyle === 1 || negStyle === 3) {
    var target = event.target;
    if (target) target.textColor = negative ? color.red : color.black;
  }
  event.value = text;
}

function AFNumber_Keystroke(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  // Typed into a comma-decimal field, a point is taken for the comma (the
  // number pad's separator), as the commit takes either.
  var decimal = AFDecimalSeparator(sepStyle) === "," ? "[.,]" : "\\.";
  var value = AFMergeChange(event);
  if (event.willCommit) {
    if (value === "") return;
    // A committed value (typed, or set by a calculation) may use either
    // decimal separator.
    if (!/^\s*[+-]?(\d+[.,]?\d*|[.,]\d+)\s*$/.test(value))
      AFRefuse(util.printf(AFText("IDS_INVALID_VALUE"), event.targetName || ""));
    return;
  }
  if (!new RegExp("^[+-]?\\d*" + decimal + "?\\d*$").test(value)) {
    app.beep(0);
    event.rc = false;
  }
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
  var n = AFMakeNumber(event.value);
  if (n === null) {
    event.value = "";
    return;
  }
  var text = util.formatDigits(Math.abs(n * 100), nDec, sepStyle);
  if (n < 0 && /[1-9]/.test(text)) text = "-" + text;
  event.value = bPercentPrepend ? "%" + text : text + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) { AFNumber_Keystroke(nDec, sepStyle, 0, 0, "", true); }

// The date a field text gives by a format; null when none.
function AFParseDateEx(cString, cFormat) { return util.scand(cFormat, cString); }

function AFDate_FormatEx(cFormat) {
  if (event.value === null || event.value === undefined || String(event.value) === "") return;
  var date = AFParseDateEx(String(event.value), cFormat);
  event.value = date ? util.printd(cFormat, date) : "";
}

function AFDate_KeystrokeEx(cFormat) {
  if (!event.willCommit) return;
  var value = event.value === null || event.value === undefined ? "" : String(event.value);
  if (value === "" || AFParseDateEx(value, cFormat)) return;
  AFRefuse(util.printf(AFText("IDS_INVALID_DATE"), event.targetName || "", cFormat));
}

// The date formats of the numbered date and time functions.
var AFDateFormats = ["m/d", "m/d/yy", "mm/dd/yy", "mm/yy", "d-mmm", "d-mmm-yy", "dd-mmm-yy", "yy-mm-dd",
                     "mmm-yy", "mmmm-yy", "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"];
var AFTimeFormats = ["HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"];

function AFFormatOf(table, which) {
  if (typeof which === "string") return which;
  return table[Number(which)] || table[0];
}

function AFDate_Format(pdf) { AFDate_FormatEx(AFFormatOf(AFDateFormats, pdf)); }
function AFDate_Keystroke(pdf) { AFDate_KeystrokeEx(AFFormatOf(AFDateFormats, pdf)); }
function AFTime_Format(ptf) { AFDate_FormatEx(AFFormatOf(AFTimeFormats, ptf)); }
function AFTime_Keystroke(ptf) { AFDate_KeystrokeEx(AFFormatOf(AFTimeFormats, ptf)); }
function AFTime_FormatEx(cFormat) { AFDate_FormatEx(cFormat); }
function AFTime_KeystrokeEx(cFormat) { AFDate_KeystrokeEx(cFormat); }

// Special formats: 0 zip code, 1 zip code + 4, 2 phone number, 3 social
// security number.
function AFSpecial_Format(psf) {
  var value = event.value === null || event.value === undefined ? "" : String(event.value);
  if (value === "") return;
  var masks = ["99999", "99999-9999", null, "999-99-9999"];
  var mask = masks[Number(psf)];
  if (Number(psf) === 2) mask = value.replace(/\D/g, "").length > 7 ? "(999) 999-9999" : "999-9999";
  if (mask) event.value = util.printx(mask, value);
}

function AFSpecial_Keystroke(psf) {
  var value = AFMergeChange(event);
  var digits = value.replace(/\D/g, "").length;
  if (event.willCommit) {
    if (value === "") return;
    var fits;
    switch (Number(psf)) {
      case 0: fits = /^\d{5}$/.test(value); break;
      case 1: fits = /^\d{5}[ .-]?\d{4}$/.test(value); break;
      case 2: fits = /^(\(?\d{3}\)?[ .-]?)?\d{3}[ .-]?\d{4}$/.test(value); break;
      case 3: fits = /^\d{3}[ .-]?\d{2}[ .-]?\d{4}$/.test(value); break;
      default: fits = true;
    }
    if (!fits) AFRefuse(util.printf(AFText("IDS_INVALID_VALUE"), event.targetName || ""));
    return;
  }
  var limits = [5, 9, 10, 9];
  if (!/^[\d ().-]*$/.test(value) || digits > (limits[Number(psf)] || Infinity)) {
    app.beep(0);
    event.rc = false;
  }
}

// Whether a character fits a position of a util.printx mask: 9 a digit,
// A a letter, X and O a letter or digit, ? anything, any other character
// itself.
function AFMaskFits(m, c) {
  if (m === "9") return /\d/.test(c);
  if (m === "A") return /[A-Za-z]/.test(c);
  if (m === "X" || m === "O") return /[A-Za-z0-9]/.test(c);
  if (m === "?") return true;
  return m === c;
}

// A mask of util.printx's characters that a committed value must fill.
// While typing, every character must fit its place in the mask (a "*"
// takes anything from there on) and the value may not outgrow it.
function AFSpecial_KeystrokeEx(cMask) {
  var mask = String(cMask);
  if (!event.willCommit) {
    var typed = AFMergeChange(event);
    var at = 0;
    for (var i = 0; i < mask.length && at < typed.length; ++i) {
      var p = mask.charAt(i);
      if (p === ">" || p === "<" || p === "=") continue;
      if (p === "*") return;
      if (p === "\\" && i + 1 < mask.length) {
        if (typed.charAt(at) !== mask.charAt(++i)) break;
        ++at;
        continue;
      }
      if (!AFMaskFits(p, typed.charAt(at))) break;
      ++at;
    }
    if (at < typed.length) {
      app.beep(0);
      event.rc = false;
    }
    return;
  }
  var value = event.value === null || event.value === undefined ? "" : String(event.value);
  if (value === "") return;
  var pattern = "";
  for (var i = 0; i < mask.length; ++i) {
    var m = mask.charAt(i);
    if (m === "9") pattern += "\\d";
    else if (m === "A") pattern += "[A-Za-z]";
    else if (m === "X" || m === "O") pattern += "[A-Za-z0-9]";
    else if (m === "?") pattern += ".";
    else if (m === "*") pattern += ".*";
    else if (m === ">" || m === "<" || m === "=") continue;
    else {
      if (m === "\\" && i + 1 < mask.length) m = mask.charAt(++i);
      pattern += m.replace(/[\\^$.*+?()[\]{}|\/-]/g, "\\$&");
    }
  }
  var loose = value.replace(/[^A-Za-z0-9]/g, "");
  var formatted = util.printx(mask, loose);
  if (!new RegExp("^" + pattern + "$").test(formatted)) {
    AFRefuse(util.printf(AFText("IDS_INVALID_VALUE"), event.targetName || ""));
    return;
  }
  event.value = formatted;
}

// The sum, product, average, minimum or maximum of the named fields'
// values (every widget of a field counts; a value that is no number
// counts as 0). cFields: an array of names or one text of names
// separated by commas.
function AFSimple_Calculate(cFunction, cFields) {
  var names = typeof cFields === "string" ? cFields.split(",") : cFields;
  var values = [];
  for (var i = 0; names && i < names.length; ++i) {
    var field = getField(String(names[i]).trim());
    if (!field) continue;
    var widgets = field.getArray();
    for (var j = 0; j < widgets.length; ++j) {
      var n = AFMakeNumber(widgets[j].value);
      values.push(n === null ? 0 : n);
    }
  }
  var fn = String(cFunction).toUpperCase();
  var result = fn === "PRD" ? 1 : 0;
  if (values.length === 0 && fn === "PRD") result = 0;
  for (var k = 0; k < values.length; ++k) {
    var v = values[k];
    if (fn === "SUM" || fn === "AVG") result += v;
    else if (fn === "PRD") result *= v;
    else if (fn === "MIN") result = k === 0 ? v : Math.min(result, v);
    else if (fn === "MAX") result = k === 0 ? v : Math.max(result, v);
  }
  if (fn === "AVG" && values.length > 0) result /= values.length;
  event.value = String(result);
}

// Refuses a value outside the range: at least nGreaterThan when
// bGreaterThan, at most nLessThan when bLessThan.
function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
  if (event.value === null || event.value === undefined || String(event.value) === "") return;
  var v = AFMakeNumber(event.value);
  if (v === null) return;
  var message = "";
  if (bGreaterThan && bLessThan) {
    if (v < nGreaterThan || v > nLessThan)
      message = util.printf(AFText("IDS_GT_AND_LT"), nGreaterThan, nLessThan);
  } else if (bGreaterThan) {
    if (v < nGreaterThan) message = util.printf(AFText("IDS_GREATER_THAN"), nGreaterThan);
  } else if (bLessThan) {
    if (v > nLessThan) message = util.printf(AFText("IDS_LESS_THAN"), nLessThan);
  }
  if (message) AFRefuse(message);
}
