// Demo map vendor that never becomes ready: the texts carry the markers a page checks for
// (qq.maps.__load in the bootstrap, qq.maps.Map in the main script), but nothing is defined.
(function () {
  function getScript(src) {
    document.write('<script src="' + src + '"></script>');
  }
  getScript("__MAIN_SCRIPT_URL__");
})();
