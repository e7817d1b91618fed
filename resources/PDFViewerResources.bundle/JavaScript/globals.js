// The names document scripts expect, over the objects the application
// exports into every form's context: the running event (event), the
// application (app), and the document's own members on the global object,
// which is what "this" names in document and field scripts
// (this.getField, numFields, getNthFieldName, resetForm, submitForm,
// pageNum).

var event = KNJavaScriptEvent;

var app = {
  // The message may also come as the cMsg member of one object argument.
  alert: function (cMsg) {
    if (cMsg !== null && typeof cMsg === "object" && "cMsg" in cMsg) cMsg = cMsg.cMsg;
    return KNJavaScriptApp.alert(cMsg === undefined ? "" : String(cMsg));
  },
  beep: function () {},
  get language() { return KNJavaScriptApp.language; },
  get platform() { return KNJavaScriptApp.platform; }
};

function getField(cName) { return KNJavaScriptDoc.getField(cName); }
function getNthFieldName(nIndex) { return KNJavaScriptDoc.getNthFieldName(nIndex); }
function resetForm(aFields) { KNJavaScriptDoc.resetForm(aFields); }
function submitForm(cURL, cSubmitAs, cCharset) {
  // Also called with one object of named members.
  if (cURL !== null && typeof cURL === "object") {
    cSubmitAs = cURL.cSubmitAs;
    cCharset = cURL.cCharset;
    cURL = cURL.cURL;
  }
  KNJavaScriptDoc.submitForm(cURL, cSubmitAs, cCharset);
}
Object.defineProperty(this, "numFields", { get: function () { return KNJavaScriptDoc.numFields; } });
Object.defineProperty(this, "pageNum", {
  get: function () { return KNJavaScriptDoc.pageIndex; },
  set: function (n) { KNJavaScriptDoc.pageIndex = n; }
});
