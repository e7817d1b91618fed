// The form scripts' utility object: number, date and mask formatting
// (util.printf, util.printd, util.printx), date parsing (util.scand), and
// the colour arrays that field colours take. Loaded first: the form
// functions build on it. The host evaluates each file inside a try block:
// names meant for later scripts are declared with var or function only.

var color = {
  transparent: ["T"],
  black: ["G", 0],
  white: ["G", 1],
  red: ["RGB", 1, 0, 0],
  green: ["RGB", 0, 1, 0],
  blue: ["RGB", 0, 0, 1],
  cyan: ["CMYK", 1, 0, 0, 0],
  magenta: ["CMYK", 0, 1, 0, 0],
  yellow: ["CMYK", 0, 0, 1, 0],
  dkGray: ["G", 0.25],
  gray: ["G", 0.5],
  ltGray: ["G", 0.75]
};

var util = (function () {
  var monthNames = ["January", "February", "March", "April", "May", "June", "July", "August",
                    "September", "October", "November", "December"];
  var dayNames = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
  // Separator styles of number formats: [thousands, decimal].
  var separators = [[",", "."], ["", "."], [".", ","], ["", ","], ["'", "."]];

  function pad(text, width, fill) {
    text = String(text);
    while (text.length < width) text = fill + text;
    return text;
  }

  // Digits of a non-negative number with nDec decimals, grouped and
  // separated by style; rounding half away from zero on the decimal
  // digits as written (toFixed alone rounds the binary value: 1.005 -> 1.00).
  function formatDigits(n, nDec, sepStyle) {
    var style = separators[sepStyle] || separators[0];
    var fixed = roundFixed(n, nDec);
    var dot = fixed.indexOf(".");
    var whole = dot < 0 ? fixed : fixed.substring(0, dot);
    var fraction = dot < 0 ? "" : fixed.substring(dot + 1);
    if (style[0]) {
      var grouped = "";
      for (var i = 0; i < whole.length; ++i) {
        if (i > 0 && (whole.length - i) % 3 === 0) grouped += style[0];
        grouped += whole.charAt(i);
      }
      whole = grouped;
    }
    return fraction ? whole + style[1] + fraction : whole;
  }

  function roundFixed(n, nDec) {
    if (!isFinite(n)) return String(n);
    nDec = Math.max(0, Math.min(20, Math.floor(nDec) || 0));
    if (Math.abs(n) >= 1e21) return n.toFixed(nDec);
    // The shortest decimal text of the number, rounded as text.
    var text = String(n);
    if (/e/.test(text)) return n.toFixed(nDec);
    var dot = text.indexOf(".");
    if (dot < 0 || text.length - dot - 1 <= nDec) return n.toFixed(nDec);
    var digits = text.replace(".", "");
    var keep = dot + nDec;
    var up = digits.charCodeAt(keep) >= 53;  // '5'
    var kept = digits.substring(0, keep).split("");
    if (up) {
      var k = kept.length - 1;
      for (; k >= 0; --k) {
        if (kept[k] === "9") {
          kept[k] = "0";
        } else {
          kept[k] = String.fromCharCode(kept[k].charCodeAt(0) + 1);
          break;
        }
      }
      if (k < 0) kept.unshift("1"), ++dot;
    }
    var whole = kept.slice(0, dot).join("") || "0";
    var fraction = kept.slice(dot).join("");
    return nDec > 0 ? whole + "." + fraction : whole;
  }

  // util.printf: %[n$][,sep][flags][width][.precision]conv with conv d, f,
  // s or x; n$ takes the n-th argument; flags + (sign), space, 0 (zero
  // fill), # (keep the decimal point).
  function printf(cFormat) {
    var args = Array.prototype.slice.call(arguments, 1);
    var next = 0;
    return String(cFormat).replace(/%(\d+\$)?(,[0-4])?([+ 0#]*)(\d+)?(?:\.(\d+))?([dfsx%])/g,
      function (all, position, sep, flags, width, precision, conv) {
        if (conv === "%") return "%";
        var arg = position ? args[parseInt(position, 10) - 1] : args[next++];
        var out;
        var sepStyle = sep ? Number(sep.charAt(1)) : 1;
        if (conv === "s") {
          out = arg === undefined ? "" : String(arg);
          if (precision !== undefined) out = out.substring(0, Number(precision));
        } else {
          var n = Number(arg);
          if (isNaN(n)) n = 0;
          var sign = n < 0 ? "-" : flags.indexOf("+") >= 0 ? "+" : flags.indexOf(" ") >= 0 ? " " : "";
          n = Math.abs(n);
          if (conv === "d") {
            out = formatDigits(Math.trunc(n), 0, sepStyle);
          } else if (conv === "x") {
            out = Math.trunc(n).toString(16).toUpperCase();
          } else {
            out = formatDigits(n, precision === undefined ? 6 : Number(precision), sepStyle);
            if (flags.indexOf("#") >= 0 && precision === "0") out += separators[sepStyle][1];
          }
          if (width && flags.indexOf("0") >= 0) out = pad(out, Number(width) - sign.length, "0");
          out = sign + out;
        }
        if (width) out = pad(out, Number(width), " ");
        return out;
      });
  }

  var dateFormats = ["D:yyyymmddHHMMss", "yyyy.mm.dd HH:MM:ss", "m/d/yy h:MM:ss tt"];

  // util.printd: a date in a format of the tokens mmmm mmm mm m, dddd ddd
  // dd d, yyyy yy, HH H hh h, MM M, ss s, tt t; \ quotes the next
  // character; anything else stands for itself. 0, 1 and 2 name three
  // fixed formats.
  function printd(cFormat, oDate) {
    if (typeof cFormat === "number") cFormat = dateFormats[cFormat] || dateFormats[0];
    if (!(oDate instanceof Date) || isNaN(oDate.getTime())) return "";
    var tokens = /^(mmmm|mmm|mm|m|dddd|ddd|dd|d|yyyy|yy|HH|H|hh|h|MM|M|ss|s|tt|t)/;
    var format = String(cFormat);
    var out = "";
    for (var i = 0; i < format.length;) {
      if (format.charAt(i) === "\\" && i + 1 < format.length) {
        out += format.charAt(i + 1);
        i += 2;
        continue;
      }
      var match = tokens.exec(format.substring(i));
      if (!match) {
        out += format.charAt(i++);
        continue;
      }
      var hours = oDate.getHours();
      var hours12 = hours % 12 === 0 ? 12 : hours % 12;
      switch (match[1]) {
        case "mmmm": out += monthNames[oDate.getMonth()]; break;
        case "mmm": out += monthNames[oDate.getMonth()].substring(0, 3); break;
        case "mm": out += pad(oDate.getMonth() + 1, 2, "0"); break;
        case "m": out += oDate.getMonth() + 1; break;
        case "dddd": out += dayNames[oDate.getDay()]; break;
        case "ddd": out += dayNames[oDate.getDay()].substring(0, 3); break;
        case "dd": out += pad(oDate.getDate(), 2, "0"); break;
        case "d": out += oDate.getDate(); break;
        case "yyyy": out += pad(oDate.getFullYear(), 4, "0"); break;
        case "yy": out += pad(oDate.getFullYear() % 100, 2, "0"); break;
        case "HH": out += pad(hours, 2, "0"); break;
        case "H": out += hours; break;
        case "hh": out += pad(hours12, 2, "0"); break;
        case "h": out += hours12; break;
        case "MM": out += pad(oDate.getMinutes(), 2, "0"); break;
        case "M": out += oDate.getMinutes(); break;
        case "ss": out += pad(oDate.getSeconds(), 2, "0"); break;
        case "s": out += oDate.getSeconds(); break;
        case "tt": out += hours < 12 ? "am" : "pm"; break;
        case "t": out += hours < 12 ? "a" : "p"; break;
      }
      i += match[1].length;
    }
    return out;
  }

  function monthFromName(word) {
    word = word.toLowerCase();
    if (word.length < 3) return -1;
    for (var m = 0; m < 12; ++m)
      if (monthNames[m].toLowerCase().indexOf(word) === 0) return m;
    return -1;
  }

  // util.scand: the date a text gives by a format of printd's tokens;
  // null when it does not fit or names no real date. Numbers may have
  // fewer digits than their token, months may be spelled out or cut to
  // three or more letters, and any run of separators matches any other.
  function scand(cFormat, cDate) {
    if (typeof cFormat === "number") cFormat = dateFormats[cFormat] || dateFormats[0];
    var format = String(cFormat);
    var text = String(cDate);
    var fields = { year: null, month: null, day: 1, hours: 0, minutes: 0, seconds: 0, pm: null };
    var tokens = /^(mmmm|mmm|mm|m|dddd|ddd|dd|d|yyyy|yy|HH|H|hh|h|MM|M|ss|s|tt|t)/;
    var at = 0;
    function skipSeparators() {
      while (at < text.length && !/[A-Za-z0-9]/.test(text.charAt(at))) ++at;
    }
    function number(maxDigits) {
      var digits = /^\d+/.exec(text.substring(at));
      if (!digits) return null;
      var taken = digits[0].substring(0, maxDigits);
      at += taken.length;
      return Number(taken);
    }
    for (var i = 0; i < format.length;) {
      var c = format.charAt(i);
      if (c === "\\" && i + 1 < format.length) {
        skipSeparators();
        i += 2;
        continue;
      }
      var match = tokens.exec(format.substring(i));
      if (!match) {
        skipSeparators();
        ++i;
        continue;
      }
      var token = match[1];
      i += token.length;
      skipSeparators();
      var value;
      switch (token) {
        case "mmmm":
        case "mmm": {
          var word = /^[A-Za-z]+/.exec(text.substring(at));
          if (word) {
            value = monthFromName(word[0]);
            if (value < 0) return null;
            at += word[0].length;
            fields.month = value;
          } else {
            value = number(2);
            if (value === null) return null;
            fields.month = value - 1;
          }
          break;
        }
        case "mm":
        case "m":
          value = number(2);
          if (value === null) return null;
          fields.month = value - 1;
          break;
        case "dddd":
        case "ddd": {
          var day = /^[A-Za-z]+/.exec(text.substring(at));
          if (!day) return null;
          at += day[0].length;
          break;
        }
        case "dd":
        case "d":
          value = number(2);
          if (value === null) return null;
          fields.day = value;
          break;
        case "yyyy":
        case "yy": {
          var start = at;
          value = number(4);
          if (value === null) return null;
          // Two digits name a year of 1950 to 2049.
          if (at - start <= 2) value += value < 50 ? 2000 : 1900;
          fields.year = value;
          break;
        }
        case "HH":
        case "H":
        case "hh":
        case "h":
          value = number(2);
          if (value === null) return null;
          fields.hours = value;
          break;
        case "MM":
        case "M":
          value = number(2);
          if (value === null) return null;
          fields.minutes = value;
          break;
        case "ss":
        case "s":
          value = number(2);
          if (value === null) return null;
          fields.seconds = value;
          break;
        case "tt":
        case "t": {
          var half = /^([AaPp])[Mm]?/.exec(text.substring(at));
          if (half) {
            fields.pm = half[1].toLowerCase() === "p";
            at += half[0].length;
          }
          break;
        }
      }
    }
    skipSeparators();
    // A trailing am/pm the format did not ask for still counts.
    var trailing = /^([AaPp])[Mm]?$/.exec(text.substring(at));
    if (trailing) {
      fields.pm = trailing[1].toLowerCase() === "p";
      at = text.length;
    }
    if (at < text.length) return null;
    if (fields.pm !== null) {
      if (fields.hours < 1 || fields.hours > 12) return null;
      fields.hours = fields.hours % 12 + (fields.pm ? 12 : 0);
    }
    var now = new Date();
    var year = fields.year === null ? now.getFullYear() : fields.year;
    var month = fields.month === null ? (fields.year === null ? now.getMonth() : 0) : fields.month;
    if (fields.month === null && fields.year === null && !/d/.test(format)) fields.day = now.getDate();
    if (month < 0 || month > 11 || fields.day < 1 || fields.day > 31 || fields.hours > 23 ||
        fields.minutes > 59 || fields.seconds > 59)
      return null;
    var date = new Date(year, month, fields.day, fields.hours, fields.minutes, fields.seconds);
    // 31 February and the like roll over: not a real date.
    if (date.getMonth() !== month || date.getDate() !== fields.day) return null;
    date.setFullYear(year);
    return date;
  }

  // util.printx: the text through a mask: 9 a digit, A a letter, X a
  // letter or digit, ? any character (each skipping source characters
  // that do not fit), * the rest; > and < turn what follows to upper or
  // lower case, = back to as typed; \ quotes the next mask character; any
  // other character stands for itself.
  function printx(cFormat, cSource) {
    var mask = String(cFormat);
    var source = String(cSource);
    var out = "";
    var at = 0;
    var caseMode = 0;
    function put(ch) {
      out += caseMode > 0 ? ch.toUpperCase() : caseMode < 0 ? ch.toLowerCase() : ch;
    }
    function take(test) {
      while (at < source.length) {
        var ch = source.charAt(at++);
        if (test(ch)) return ch;
      }
      return null;
    }
    for (var i = 0; i < mask.length; ++i) {
      var m = mask.charAt(i);
      var ch;
      switch (m) {
        case "9":
          ch = take(function (c) { return c >= "0" && c <= "9"; });
          if (ch === null) return out;
          put(ch);
          break;
        case "A":
          ch = take(function (c) { return /[A-Za-z]/.test(c); });
          if (ch === null) return out;
          put(ch);
          break;
        case "X":
          ch = take(function (c) { return /[A-Za-z0-9]/.test(c); });
          if (ch === null) return out;
          put(ch);
          break;
        case "?":
          if (at >= source.length) return out;
          put(source.charAt(at++));
          break;
        case "*":
          while (at < source.length) put(source.charAt(at++));
          break;
        case ">": caseMode = 1; break;
        case "<": caseMode = -1; break;
        case "=": caseMode = 0; break;
        case "\\":
          if (i + 1 < mask.length) out += mask.charAt(++i);
          break;
        default:
          out += m;
      }
    }
    return out;
  }

  return {
    printf: printf,
    printd: printd,
    printx: printx,
    scand: scand,
    // For the form functions.
    formatDigits: formatDigits
  };
})();
