// Endpoints of the admin-regions pages.
export default [];
